#include "shell/gtk/icon_bytes.h"

#include <memory>

namespace vostrel::shell::gtk {
namespace {

void release_owner(gpointer owner) { delete static_cast<std::shared_ptr<const void>*>(owner); }

}  // namespace

GBytes* icon_bytes(const IconPixels& icon) {
  if (!icon.owner) return g_bytes_new_static(icon.rgba.data(), icon.rgba.size());
  return g_bytes_new_with_free_func(icon.rgba.data(), icon.rgba.size(), release_owner,
                                    new std::shared_ptr<const void>(icon.owner));
}

}  // namespace vostrel::shell::gtk
