#include "web/json_read.h"

#include <gtest/gtest.h>

#include <string>

namespace vostrel::web {
namespace {

using nlohmann::json;

TEST(JsonKind, NamesEachKindAsTheReaderWritesIt) {
  struct Case {
    const char* document;
    const char* kind;
  } cases[] = {
      {"null", "null"},
      {"true", "boolean `true`"},
      {"false", "boolean `false`"},
      {"5", "integer `5`"},
      {"-5", "integer `-5`"},
      {"18446744073709551615", "integer `18446744073709551615`"},
      {"1.5", "floating point `1.5`"},
      {"2.0", "floating point `2.0`"},
      {"1e21", "floating point `1000000000000000000000.0`"},
      {"[1, 2]", "sequence"},
      {"[]", "sequence"},
      {"{\"a\": 1}", "map"},
      {"\"a\\\"b\"", "string \"a\\\"b\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.document);
    EXPECT_EQ(json_kind(json::parse(c.document)), c.kind);
  }
  EXPECT_EQ(invalid_type_text(json(nullptr), kExpectString),
            "invalid type: null, expected a string");
}

TEST(ReadTextArgument, ReadsAStringUnchanged) {
  const json args = json::parse(R"({"kind": "  notifications ", "other": 1})");
  const auto kind = read_text_argument(args, "open_desktop_permission_settings", "kind");
  ASSERT_TRUE(kind.ok()) << kind.error();
  EXPECT_EQ(*kind, "  notifications ");
}

TEST(ReadTextArgument, FailureTexts) {
  const std::string missing =
      "invalid args `kind` for command `open_desktop_permission_settings`: command "
      "open_desktop_permission_settings missing required key kind";
  const std::string wrong =
      "invalid args `kind` for command `open_desktop_permission_settings`: invalid type: ";
  struct Case {
    const char* name;
    const char* arguments;
    std::string error;
  } cases[] = {
      {"absent key", R"({"Kind": "notifications"})", missing},
      {"empty object", "{}", missing},
      {"arguments not an object", R"(["kind"])", missing},
      {"arguments a string", R"("kind")", missing},
      {"null", R"({"kind": null})", wrong + "null, expected a string"},
      {"integer", R"({"kind": 5})", wrong + "integer `5`, expected a string"},
      {"boolean", R"({"kind": true})", wrong + "boolean `true`, expected a string"},
      {"float", R"({"kind": 1.5})", wrong + "floating point `1.5`, expected a string"},
      {"array", R"({"kind": ["a"]})", wrong + "sequence, expected a string"},
      {"object", R"({"kind": {"a": "b"}})", wrong + "map, expected a string"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto result =
        read_text_argument(json::parse(c.arguments), "open_desktop_permission_settings", "kind");
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), c.error);
  }
}

TEST(ReadTextArgument, BytesPayload) {
  EXPECT_EQ(bytes_payload_argument_error("open_oauth_browser", "url").message,
            "invalid args `url` for command `open_oauth_browser`: command open_oauth_browser "
            "expected a value for key url but the IPC call used a bytes payload");
}

TEST(JsonFields, RequiredAndOptionalStrings) {
  const json manifest =
      json::parse(R"({"version": "v1.0.0", "notes": null, "pub_date": 5, "url": "u"})");
  EXPECT_EQ(*json_required_string(manifest, "version"), "v1.0.0");
  EXPECT_EQ(json_required_string(manifest, "signature").error(), "missing field `signature`");
  EXPECT_EQ(json_required_string(manifest, "pub_date").error(),
            "invalid type: integer `5`, expected a string");

  auto notes = json_optional_string(manifest, "notes");
  ASSERT_TRUE(notes.ok());
  EXPECT_FALSE(notes->has_value());
  auto absent = json_optional_string(manifest, "absent");
  ASSERT_TRUE(absent.ok());
  EXPECT_FALSE(absent->has_value());
  auto url = json_optional_string(manifest, "url");
  ASSERT_TRUE(url.ok());
  EXPECT_EQ(url->value(), "u");
  EXPECT_EQ(json_optional_string(manifest, "pub_date").error(),
            "invalid type: integer `5`, expected a string");
}

TEST(JsonValues, TypedReads) {
  EXPECT_EQ(*json_as_string(json("x")), "x");
  EXPECT_EQ(json_as_string(json::array()).error(), "invalid type: sequence, expected a string");
  EXPECT_TRUE(*json_as_bool(json(true)));
  EXPECT_EQ(json_as_bool(json("true")).error(),
            "invalid type: string \"true\", expected a boolean");
}

}  // namespace
}  // namespace vostrel::web
