// Who started a request of a web view: the Referer's origin, and what the web-process extension
// told of the page's documents.
#include "shell/gtk/starting_document.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vostrel::shell::gtk {
namespace {

// Each call builds a fresh admission with one local origin and one remote pattern. These are the
// only origins a Referer may match in these cases.
PageAdmission service_admission() {
  PageAdmission admission;
  admission.local_origins = {"vostrel-app://localhost"};
  admission.remote_patterns = {"https://vostrel.fr"};
  return admission;
}

// The rows fix the rule. A Referer whose origin matches an admitted one exactly admits the
// request, so port 8443 or a text with no scheme fails. A foreign frame beside it does not matter.
// With no Referer, only a report of every document admitted lets the request pass. A borrowed
// origin equal to the Referer's origin refuses even an admitted Referer, and so does a document
// with no known address. A borrowed origin of another site does not refuse.
TEST(StartingDocument, TheRefererOrTheWholePageDecides) {
  // Fields run all_admitted, address_unknown, borrowed. This is the same order
  // read_documents_report fills from the tuple's two booleans and its string array.
  const DocumentsReport clean{true, false, {}};
  const DocumentsReport foreign_frame{false, false, {}};
  const DocumentsReport sandboxed_service{false, false, {"https://vostrel.fr"}};
  const DocumentsReport srcdoc{false, true, {}};
  struct Case {
    const char* name;
    DocumentsReport documents;
    const char* referer;
    bool admitted;
  };
  const Case cases[] = {
      {"a service page", clean, "https://vostrel.fr/fr/rooms", true},
      {"a service page's origin alone", clean, "https://vostrel.fr/", true},
      {"the local start page", clean, "vostrel-app://localhost/index.html", true},
      {"a foreign page", clean, "https://evil.example/x", false},
      {"the service host on another port", clean, "https://vostrel.fr:8443/", false},
      {"not a URL", clean, "fr/rooms", false},
      {"a service frame beside a foreign one", foreign_frame, "https://vostrel.fr/fr/rooms", true},
      {"no Referer, every document admitted", clean, "", true},
      {"no Referer beside a foreign frame", foreign_frame, "", false},
      {"a sandboxed document at the service's address", sandboxed_service, "https://vostrel.fr/",
       false},
      {"no Referer beside a sandboxed document", sandboxed_service, "", false},
      {"beside a sandboxed document of another origin",
       DocumentsReport{false, false, {"https://ads.example"}}, "https://vostrel.fr/", true},
      {"beside an opaque document of no address", srcdoc, "https://vostrel.fr/fr/rooms", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(started_by_admitted(c.documents, service_admission(), c.referer), c.admitted)
        << c.name;
  }
}

TEST(StartingDocument, ReadsOnlyTheChannelsReport) {
  // The string array ends with nullptr, as the ^as format needs. The floating variant is sunk so
  // the test holds the one reference it later drops with g_variant_unref.
  const char* borrowed[] = {"https://vostrel.fr", "http://127.0.0.1:8080", nullptr};
  GVariant* good = g_variant_ref_sink(
      g_variant_new("(bb^as)", TRUE, FALSE, borrowed));
  auto report = read_documents_report(good);
  ASSERT_TRUE(report.has_value());
  EXPECT_TRUE(report->all_admitted);
  EXPECT_FALSE(report->address_unknown);
  EXPECT_EQ(report->borrowed, (std::vector<std::string>{borrowed[0], borrowed[1]}));
  g_variant_unref(good);

  // Two booleans without the string array make a different variant type, so this reads as no
  // report, just as a null variant does.
  GVariant* other = g_variant_ref_sink(g_variant_new("(bb)", TRUE, FALSE));
  EXPECT_FALSE(read_documents_report(other).has_value());
  g_variant_unref(other);
  EXPECT_FALSE(read_documents_report(nullptr).has_value());
  // A view starts with nothing admitted, until the extension tells of its documents.
  EXPECT_FALSE(DocumentsReport{}.all_admitted);
}

}  // namespace
}  // namespace vostrel::shell::gtk
