#include "shell/gtk/icon_bytes.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <memory>

namespace vostrel::shell::gtk {
namespace {

void release_owner(gpointer owner) { delete static_cast<std::shared_ptr<const void>*>(owner); }

}  // namespace

GdkPixbuf* icon_pixbuf(const IconPixels& icon) {
  auto* owner = icon.owner ? new std::shared_ptr<const void>(icon.owner) : nullptr;
  // The pixbuf API takes writable pixels; nothing writes to an icon handed to the toolkit.
  return gdk_pixbuf_new_from_data(
      const_cast<guchar*>(icon.rgba.data()), GDK_COLORSPACE_RGB, TRUE, 8, icon.width,
      icon.height, icon.width * 4,
      owner != nullptr ? +[](guchar*, gpointer data) { release_owner(data); } : nullptr, owner);
}

std::vector<GObjectPtr<GdkPixbuf>> window_icon_list(const IconPixels& icon) {
  std::vector<GObjectPtr<GdkPixbuf>> list;
  if (icon.width <= 0 || icon.height <= 0 ||
      icon.rgba.size() != static_cast<std::size_t>(icon.width) * icon.height * 4) {
    return list;
  }
  GObjectPtr<GdkPixbuf> full(icon_pixbuf(icon));
  for (int size : kWindowIconSizes) {
    if (GdkPixbuf* scaled = gdk_pixbuf_scale_simple(full.get(), size, size, GDK_INTERP_HYPER)) {
      list.emplace_back(scaled);
    }
  }
  return list;
}

void release_icon_pages(const IconPixels& icon) {
  if (icon.owner || icon.rgba.empty()) return;
  // Only the whole pages inside the pixels. Paging out keeps the contents of any memory (it
  // only reclaims what can be read back), so the hint is harmless wherever the bytes live.
  const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto begin = reinterpret_cast<std::uintptr_t>(icon.rgba.data());
  const std::uintptr_t first = (begin + page - 1) / page * page;
  const std::uintptr_t last = (begin + icon.rgba.size()) / page * page;
  if (last <= first) return;
  // An older kernel without the hint refuses it; the pages then simply stay.
  (void)madvise(reinterpret_cast<void*>(first), last - first, MADV_PAGEOUT);
}

}  // namespace vostrel::shell::gtk
