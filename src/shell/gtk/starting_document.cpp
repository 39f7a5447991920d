/*
 * Decides whether a web view's request came from a document its admission names, from the
 * request's Referer and the extension's last documents report. read_documents_report turns the
 * "(bbas)" message into a DocumentsReport, and started_by_admitted weighs a Referer's origin
 * against it and the admission.
 */
#include "shell/gtk/starting_document.h"

#include <algorithm>

#include "context/local_origin.h"
#include "shell/gtk/page_channel.h"
#include "web/origin.h"
#include "web/origin_pattern.h"
#include "web/url.h"

namespace vostrel::shell::gtk {
namespace {

// The origin of a URL text, serialised; "null" when the text is not a URL.
std::string origin_of(const std::string& text) {
  auto url = web::Url::parse(text);
  return url.ok() ? web::Origin::of(*url, context::kLocalScheme).serialization() : "null";
}

bool admits(const PageAdmission& admission, const std::string& origin) {
  // A Referer that does not parse comes back as "null" from origin_of, so it is refused here.
  if (origin.empty() || origin == "null") return false;
  if (std::find(admission.local_origins.begin(), admission.local_origins.end(), origin) !=
      admission.local_origins.end()) {
    return true;
  }
  return std::any_of(admission.remote_patterns.begin(), admission.remote_patterns.end(),
                     [&](const std::string& text) {
                       // Each pattern is parsed on every check, and one that does not parse
                       // matches nothing.
                       auto pattern = web::parse_origin_pattern(text);
                       return pattern.ok() && web::origin_pattern_matches_text(*pattern, origin);
                     });
}

}  // namespace

std::optional<DocumentsReport> read_documents_report(GVariant* parameters) {
  if (parameters == nullptr ||
      !g_variant_is_of_type(parameters, G_VARIANT_TYPE(channel::kDocumentsType))) {
    return std::nullopt;
  }
  DocumentsReport report;
  gboolean all_admitted = FALSE, address_unknown = FALSE;
  GVariantIter* borrowed = nullptr;
  g_variant_get(parameters, "(bbas)", &all_admitted, &address_unknown, &borrowed);
  report.all_admitted = all_admitted != FALSE;
  report.address_unknown = address_unknown != FALSE;
  const gchar* origin = nullptr;
  while (g_variant_iter_next(borrowed, "&s", &origin)) report.borrowed.emplace_back(origin);
  g_variant_iter_free(borrowed);
  return report;
}

bool started_by_admitted(const DocumentsReport& documents, const PageAdmission& admission,
                         const std::string& referer) {
  // With no Referer the starting document is unknown, so every document of the page must be
  // admitted.
  if (referer.empty()) return documents.all_admitted;
  // Any Referer might then come from that document, whose real origin is unknown, so none counts.
  if (documents.address_unknown) return false;
  const std::string origin = origin_of(referer);
  // For example, a sandboxed frame at an admitted https origin sends that origin as Referer
  // without having it, so it is refused.
  if (std::find(documents.borrowed.begin(), documents.borrowed.end(), origin) !=
      documents.borrowed.end()) {
    return false;
  }
  return admits(admission, origin);
}

}  // namespace vostrel::shell::gtk
