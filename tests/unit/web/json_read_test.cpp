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
