// Properties of the parser over many inputs: a serialisation parses back to itself, and odd
// inputs neither crash nor produce a URL whose parts disagree with its serialisation.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "web/url.h"
#include "web/url_parts.h"

namespace vostrel::web {
namespace {

// The serialisation is made of its parts in order, with their delimiters.
void expect_parts_make_href(const Url& url) {
  EXPECT_EQ(testing::href_from_parts(url), url.href());
}

void expect_reparses_to_itself(const Url& url) {
  const auto again = Url::parse(url.href());
  ASSERT_TRUE(again.ok()) << url.href() << ": " << again.error();
  EXPECT_EQ(again->href(), url.href());
  expect_parts_make_href(url);
}

std::vector<std::pair<std::string, std::optional<std::string>>> wpt_inputs() {
  std::ifstream file(VOSTREL_TESTDATA_DIR "/wpt/urltestdata.json", std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  std::vector<std::pair<std::string, std::optional<std::string>>> out;
  for (const auto& c : nlohmann::json::parse(text.str())) {
    if (!c.is_object()) continue;
    std::optional<std::string> base;
    if (c.at("base").is_string()) base = c.at("base").get<std::string>();
    out.emplace_back(c.at("input").get<std::string>(), base);
  }
  return out;
}

TEST(UrlRoundTrip, ConformanceResultsReparseToThemselves) {
  for (const auto& [input, base_text] : wpt_inputs()) {
    SCOPED_TRACE(input);
    std::optional<Result<Url>> base;
    if (base_text) base.emplace(Url::parse(*base_text));
    if (base && !base->ok()) continue;
    const auto url = Url::parse(input, base ? &base->value() : nullptr);
    if (url.ok()) expect_reparses_to_itself(*url);
  }
}

// Random texts built from the characters that steer the parser, with and without a base.
TEST(UrlRoundTrip, RandomInputsKeepTheirShape) {
  static constexpr std::string_view kPieces[] = {"http:",     "https:",
                                                 "file:",     "foo:",
                                                 "/",         "//",
                                                 "\\",        ".",
                                                 "..",        "%2e",
                                                 "%2E%2e",    "?",
                                                 "#",         "@",
                                                 ":",         "[",
                                                 "]",         "::",
                                                 "1",         "0x",
                                                 "255",       "C|",
                                                 "c:",        "a",
                                                 "B",         " ",
                                                 "\t",        "%",
                                                 "%41",       "%zz",
                                                 "\xC3\xA9",  "\xE2\x80\x8D",
                                                 "\xFF",      "xn--",
                                                 "localhost", "8080",
                                                 "'",         "\"",
                                                 "<",         "^",
                                                 "|",         std::string_view("\0", 1)};
  const auto base = Url::parse("https://user:pw@vostrel.fr:8443/a/b/c?q#f");
  const auto file_base = Url::parse("file:///C:/dir/file");
  const auto opaque_base = Url::parse("mailto:someone");
  ASSERT_TRUE(base.ok() && file_base.ok() && opaque_base.ok());
  const Url* bases[] = {nullptr, &*base, &*file_base, &*opaque_base};

  std::mt19937 random(20261216);
  std::uniform_int_distribution<std::size_t> piece(0, std::size(kPieces) - 1);
  std::uniform_int_distribution<int> length(0, 12);
  for (int round = 0; round < 20000; ++round) {
    std::string input;
    for (int i = length(random); i > 0; --i) input += kPieces[piece(random)];
    for (const Url* b : bases) {
      SCOPED_TRACE(
          nlohmann::json(input).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
      const auto url = Url::parse(input, b);
      if (url.ok()) expect_reparses_to_itself(*url);
      if (::testing::Test::HasFailure()) return;
    }
  }
}

}  // namespace
}  // namespace vostrel::web
