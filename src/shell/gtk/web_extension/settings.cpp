/*
 * Turns the UI process's initialisation data into Settings, decodes the views list into one
 * admission per page id, and decides whether a document's origin is admitted. read_settings fails
 * whole when the script, invoke key or max payload is missing. The refusal text and the
 * take-new-page flag keep their defaults when absent.
 */
#include "shell/gtk/web_extension/settings.h"

#include <utility>

#include "shell/gtk/page_channel.h"
#include "shell/gtk/web_extension/holders.h"

namespace vostrel::shell::gtk::extension {

std::optional<Settings> read_settings(const GVariant* data) {
  auto* settings = const_cast<GVariant*>(data);
  if (settings == nullptr || !g_variant_is_of_type(settings, G_VARIANT_TYPE_VARDICT)) {
    return std::nullopt;
  }
  Settings read;
  const gchar* text = nullptr;
  // With "&s" the text points into the variant's own data, so each one is copied into read.
  if (!g_variant_lookup(settings, channel::kScriptKey, "&s", &text)) return std::nullopt;
  read.script = text;
  if (!g_variant_lookup(settings, channel::kInvokeKeyKey, "&s", &text)) return std::nullopt;
  read.invoke_key = text;
  if (g_variant_lookup(settings, channel::kTooLargeKey, "&s", &text)) read.too_large = text;
  guint64 max_payload = 0;
  if (!g_variant_lookup(settings, channel::kMaxPayloadKey, "t", &max_payload)) {
    return std::nullopt;
  }
  read.max_payload = max_payload;
  gboolean take = FALSE;
  // An absent flag leaves take_new_page false.
  if (g_variant_lookup(settings, channel::kTakeNewPageKey, "b", &take)) {
    read.take_new_page = take != FALSE;
  }
  // Missing or mistyped views give null here, and read_views then adds none, so the settings still
  // succeed.
  GVariantPtr views(
      g_variant_lookup_value(settings, channel::kViewsKey, G_VARIANT_TYPE(channel::kViewsType)));
  read_views(views.get(), read.views);
  return read;
}

void read_views(GVariant* views, Views& into) {
  if (views == nullptr || !g_variant_is_of_type(views, G_VARIANT_TYPE(channel::kViewsType))) {
    return;
  }
  GVariantIter iter;
  g_variant_iter_init(&iter, views);
  guint64 page_id = 0;
  GVariantIter* locals_iter = nullptr;
  GVariantIter* remotes_iter = nullptr;
  // Each entry hands out two new iterators, owned by the holders below so they are freed on every
  // turn.
  while (g_variant_iter_next(&iter, "(tasas)", &page_id, &locals_iter, &remotes_iter)) {
    GVariantIterPtr locals(locals_iter);
    GVariantIterPtr remotes(remotes_iter);
    Admission admission;
    const gchar* text = nullptr;
    while (g_variant_iter_next(locals.get(), "&s", &text)) {
      admission.local_origins.emplace_back(text);
    }
    while (g_variant_iter_next(remotes.get(), "&s", &text)) {
      // A pattern that fails to parse is skipped; the others still count.
      auto pattern = web::parse_origin_pattern(text);
      if (pattern.ok()) admission.remote_patterns.push_back(std::move(pattern).value());
    }
    // A repeated page id replaces its earlier admission; the two are not merged.
    into[page_id] = std::move(admission);
  }
}

bool admitted(const Admission& admission, const std::string& origin) {
  // An empty or "null" (opaque) origin is never admitted, whatever the lists name.
  if (origin.empty() || origin == "null") return false;
  for (const auto& local : admission.local_origins) {
    if (origin == local) return true;
  }
  for (const auto& pattern : admission.remote_patterns) {
    if (web::origin_pattern_matches_text(pattern, origin)) return true;
  }
  return false;
}

}  // namespace vostrel::shell::gtk::extension
