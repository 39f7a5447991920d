#include "shell/gtk/page_reply.h"

#include <string>

#include "shell/gtk/page_channel.h"

namespace vostrel::shell::gtk {
namespace {
void delete_text(gpointer text) { delete static_cast<std::string*>(text); }
}  // namespace

GVariant* page_reply_variant(context::PageReply reply) {
  // A "(bs)" value is stored as the boolean's byte, then the string's bytes and its NUL.
  std::string& text = reply.json;
  text.insert(text.begin(), reply.resolved ? '\1' : '\0');
  auto* held = new std::string(std::move(text));
  // Not trusted: a text that is not UTF-8 or holds a NUL is still read safely (as GLib reads
  // any value from outside), never past its end.
  GVariant* value = g_variant_new_from_data(G_VARIANT_TYPE(channel::kAnswerType), held->data(),
                                            held->size() + 1, FALSE, delete_text, held);
  return g_variant_ref_sink(value);
}

}  // namespace vostrel::shell::gtk
