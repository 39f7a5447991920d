// Runs every case of the web-platform-tests URL data through the parser.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "web/origin.h"
#include "web/url.h"

namespace vostrel::web {
namespace {

// Inputs whose expected result the parser deliberately does not produce, with the reason.
// Every other case must pass.
const std::map<std::string, std::string>& allowed_failures() {
  static const std::map<std::string, std::string> kAllowed = {};
  return kAllowed;
}

nlohmann::json load_cases() {
  std::ifstream file(VOSTREL_TESTDATA_DIR "/wpt/urltestdata.json", std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return nlohmann::json::parse(text.str());
}

std::string port_text(const Url& url) {
  return url.port() ? std::to_string(*url.port()) : std::string();
}

// The getters of the URL API, each as the data writes it.
std::map<std::string, std::string> getters(const Url& url) {
  const std::string port = port_text(url);
  const auto query = url.query();
  const auto fragment = url.fragment();
  return {
      {"href", url.href()},
      {"protocol", std::string(url.scheme()) + ":"},
      {"username", std::string(url.username())},
      {"password", std::string(url.password())},
      {"host", std::string(url.host()) + (port.empty() ? "" : ":" + port)},
      {"hostname", std::string(url.host())},
      {"port", port},
      {"pathname", std::string(url.path())},
      {"search", query && !query->empty() ? "?" + std::string(*query) : ""},
      {"hash", fragment && !fragment->empty() ? "#" + std::string(*fragment) : ""},
      {"origin", web::Origin::of(url).serialization()},
  };
}

// Returns "" when the case passes, else what differs.
std::string run_case(const nlohmann::json& c) {
  const std::string input = c.at("input").get<std::string>();
  const bool expect_failure = c.contains("failure") && c.at("failure").get<bool>();
  std::optional<Result<Url>> base;
  if (c.at("base").is_string()) base.emplace(Url::parse(c.at("base").get<std::string>()));
  if (base && !base->ok()) return expect_failure ? "" : "base does not parse: " + base->error();
  const auto url = Url::parse(input, base ? &base->value() : nullptr);
  if (expect_failure) return url.ok() ? "parsed as " + url->href() + ", expected failure" : "";
  if (!url.ok()) return "failed with \"" + url.error() + "\"";
  std::string diff;
  for (const auto& [key, actual] : getters(*url)) {
    if (!c.contains(key)) continue;
    const std::string expected = c.at(key).get<std::string>();
    if (actual != expected) diff += key + ": got \"" + actual + "\", want \"" + expected + "\"; ";
  }
  return diff;
}

TEST(UrlWpt, EveryCaseOfTheConformanceData) {
  const nlohmann::json cases = load_cases();
  ASSERT_TRUE(cases.is_array());
  int passed = 0, failed = 0, cases_seen = 0;
  std::string unexplained;
  for (const auto& c : cases) {
    if (!c.is_object()) continue;  // section comments
    ++cases_seen;
    const std::string input = c.at("input").get<std::string>();
    const std::string diff = run_case(c);
    if (diff.empty()) {
      ++passed;
      continue;
    }
    ++failed;
    if (allowed_failures().count(input) == 0) {
      unexplained += "input " + nlohmann::json(input).dump() + " base " + c.at("base").dump() +
                     ": " + diff + "\n";
    }
  }
  std::printf("%d passed, %d failed\n", passed, failed);
  EXPECT_EQ(cases_seen, 891);
  EXPECT_EQ(unexplained, "");
}

// The origin-pattern matcher relies on this: every part of a parsed URL is ASCII without CR or
// LF, whatever the input held (tabs and newlines dropped, the rest percent-encoded, hosts
// ASCII or a failure).
TEST(UrlWpt, EveryPartOfAParsedUrlIsAsciiWithoutLineBreaks) {
  const nlohmann::json cases = load_cases();
  int parsed = 0;
  std::string offending;
  for (const auto& c : cases) {
    if (!c.is_object()) continue;
    std::optional<Result<Url>> base;
    if (c.at("base").is_string()) base.emplace(Url::parse(c.at("base").get<std::string>()));
    if (base && !base->ok()) continue;
    const auto url = Url::parse(c.at("input").get<std::string>(), base ? &base->value() : nullptr);
    if (!url.ok()) continue;
    ++parsed;
    const std::string_view parts[] = {url->scheme(),
                                      url->username(),
                                      url->password(),
                                      url->host(),
                                      url->path(),
                                      url->query().value_or(""),
                                      url->fragment().value_or("")};
    for (const std::string_view part : parts) {
      for (const char ch : part) {
        const auto byte = static_cast<unsigned char>(ch);
        if (byte >= 0x80 || byte == '\n' || byte == '\r') {
          offending += url->href() + "\n";
          break;
        }
      }
    }
  }
  EXPECT_GT(parsed, 500);
  EXPECT_EQ(offending, "");
}

}  // namespace
}  // namespace vostrel::web
