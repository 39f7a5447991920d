/*
 * Tests parse_json_bounded, which reads a JSON text within limits on nesting depth and size. An
 * accepted text must give the same value, type and dump as nlohmann's own json::parse. A text over
 * the size limit is refused before it is read, one nested past the depth limit is refused with a
 * "too deep" message even when it is also malformed further on, and every other bad text gets one
 * fixed "not valid JSON" message. JsonLimits takes the depth first and the size in bytes second,
 * and a call without limits allows 128 levels.
 */
#include "web/json_bounded.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace vostrel::web {
namespace {

using nlohmann::json;
using namespace std::string_literals;

// Both messages are compared as whole strings, so any change to their wording shows up here.
const std::string kTooDeep = "IPC payload nests deeper than 128 levels";
const std::string kNotJson = "IPC payload is not valid JSON";

// Which containers nested() writes: arrays only, objects with the key "a" only, or arrays and
// objects in turn from the outside in.
enum class Shape { kArrays, kObjects, kMixed };

// `depth` nested containers around `innermost`, e.g. [[0]], {"a":{"a":0}} or [{"a":[0]}];
// without the closing brackets when `closed` is false. Written as nlohmann's dump() writes it.
std::string nested(std::size_t depth, Shape shape, bool closed = true,
                   std::string_view innermost = "0") {
  // The opening brackets are written outside-in and the closing ones in the same order, then
  // appended reversed. For nested(2, kMixed): opening "[{\"a\":", closing "]}", giving
  // "[{\"a\":0}]".
  std::string opening;
  std::string closing;
  for (std::size_t level = 0; level < depth; ++level) {
    const bool array = shape == Shape::kArrays || (shape == Shape::kMixed && level % 2 == 0);
    opening += array ? "[" : "{\"a\":";
    closing += array ? ']' : '}';
  }
  std::string text = opening;
  text += innermost;
  if (closed) text.append(closing.rbegin(), closing.rend());
  return text;
}

// Comparing the type as well as the value catches a number read as another kind, for example
// 18446744073709551616, which does not fit an unsigned 64-bit integer; comparing dumps catches any
// change in how the value is written.
void expect_same_as_nlohmann(std::string_view text, const Result<json>& parsed) {
  ASSERT_TRUE(parsed.ok()) << parsed.error();
  const json expected = json::parse(text);
  EXPECT_EQ(parsed->type(), expected.type());
  EXPECT_EQ(*parsed, expected);
  EXPECT_EQ(parsed->dump(), expected.dump());
}

// The texts span every scalar kind, the integer bounds and one past the unsigned one, escapes, raw
// UTF-8, empty containers, a duplicated key and surrounding white space; each must come out as
// nlohmann's own reading does.
TEST(ParseJsonBounded, ValuesOfEveryKindReadAsNlohmannReadsThem) {
  const char* texts[] = {
      "null",
      "true",
      "false",
      "0",
      "-0",
      "42",
      "-9223372036854775808",
      "9223372036854775807",
      "18446744073709551615",
      "18446744073709551616",
      "1.5",
      "-2.5e-3",
      "1E10",
      "0.1",
      "1.7976931348623157e308",
      R"("")",
      R"("plain text")",
      R"("\"\\\/\b\f\n\r\t")",
      R"("\u00e9\u0000\ud83d\ude00")",
      "\"caf\xC3\xA9 \xF0\x9F\x98\x80\"",
      "[]",
      "{}",
      R"([1, "a", null, true, false, 2.5, [], {}])",
      R"({"a": 1, "b": [1, 2, {"c": null}], "": {"d": "e"}})",
      R"({"a": 1, "a": 2})",
      " \t\r\n[ 1 ,\n2 ] \t\r\n",
  };
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    expect_same_as_nlohmann(text, parse_json_bounded(text));
  }
}

// Every array or object counts one level and a scalar counts none, so 128 containers pass and 129
// fail. An empty innermost "{}" or "[]" is itself one level. Brackets inside strings are not
// counted, and the depth is the deepest path, not a sum over siblings: with a limit of 3,
// "[[1],[2],{\"a\":[]}, [[]]]" passes while "{\"a\":[[]]}" inside an array reaches 4. A limit of 0
// allows only a scalar, and "[[[x" fails as malformed because its depth stays under the limit.
TEST(ParseJsonBounded, NestingLimit) {
  const std::string brackets(1000, '[');
  struct Case {
    const char* name;
    std::string text;
    JsonLimits limits;
    const char* error;  // nullptr: read, and equal to nlohmann's reading
  } cases[] = {
      {"128 arrays", nested(128, Shape::kArrays), {}, nullptr},
      {"128 objects", nested(128, Shape::kObjects), {}, nullptr},
      {"128 mixed", nested(128, Shape::kMixed), {}, nullptr},
      {"129 arrays", nested(129, Shape::kArrays), {}, kTooDeep.c_str()},
      {"129 objects", nested(129, Shape::kObjects), {}, kTooDeep.c_str()},
      {"129 mixed", nested(129, Shape::kMixed), {}, kTooDeep.c_str()},
      {"128 with an empty innermost object", nested(127, Shape::kMixed, true, "{}"), {}, nullptr},
      {"129 with an empty innermost array",
       nested(128, Shape::kMixed, true, "[]"),
       {},
       kTooDeep.c_str()},
      {"brackets inside a string", "[\"" + brackets + "\"]", {}, nullptr},
      {"brackets inside keys and values",
       R"({"{{{[[[": "]]]}}}", "x": ["[[[\"]]]"]})",
       {},
       nullptr},
      {"siblings do not add up", "[[1],[2],{\"a\":[]},[[]]]", {3, 1024}, nullptr},
      {"one level over a small limit",
       "[[1],[2],{\"a\":[[]]}]",
       {3, 1024},
       "IPC payload nests deeper than 3 levels"},
      {"scalars add no level", R"([["deep", 1, null]])", {2, 1024}, nullptr},
      {"no containers allowed, a scalar", R"("text")", {0, 1024}, nullptr},
      {"no containers allowed, an array",
       "[]",
       {0, 1024},
       "IPC payload nests deeper than 0 levels"},
      {"malformed before the limit", "[[[x", {}, kNotJson.c_str()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto parsed = parse_json_bounded(c.text, c.limits);
    if (c.error == nullptr) {
      expect_same_as_nlohmann(c.text, parsed);
    } else {
      ASSERT_FALSE(parsed.ok());
      EXPECT_EQ(parsed.error(), c.error);
    }
  }
}

// A text nested 100,000 deep is refused at the limit. Trailing garbage would make the text
// malformed, so its "too deep" answer shows that the reader stopped there rather than reading
// on; recursing on the depth would overflow the stack (sooner under AddressSanitizer).
TEST(ParseJsonBounded, RefusesAHundredThousandLevelsAtTheLimit) {
  // Deep enough that a reader recursing once per level would run out of stack.
  constexpr std::size_t kDepth = 100'000;
  struct Case {
    const char* name;
    std::string text;
  } cases[] = {
      {"arrays", nested(kDepth, Shape::kArrays)},
      {"arrays, unclosed", nested(kDepth, Shape::kArrays, false)},
      {"arrays, trailing garbage", nested(kDepth, Shape::kArrays) + " garbage"},
      {"objects", nested(kDepth, Shape::kObjects)},
      {"objects, unclosed", nested(kDepth, Shape::kObjects, false)},
      {"objects, trailing garbage", nested(kDepth, Shape::kObjects) + "}}}"},
      {"mixed", nested(kDepth, Shape::kMixed)},
      {"mixed, unclosed with garbage", nested(kDepth, Shape::kMixed, false) + "\x01\xFF"},
      {"bare brackets", std::string(kDepth, '[')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto parsed = parse_json_bounded(c.text, kIpcJsonLimits);
    ASSERT_FALSE(parsed.ok());
    // Every case, even with trailing garbage or missing closing brackets, must get the depth
    // message, which shows that reading stops at level 129.
    EXPECT_EQ(parsed.error(), kTooDeep);
  }
}

// A value at the depth limit must survive a copy, a compact dump equal to the input text, a move,
// an indented dump and the destruction of both.
TEST(ParseJsonBounded, AValueAtTheLimitCopiesDumpsAndDestroys) {
  for (const Shape shape : {Shape::kArrays, Shape::kObjects, Shape::kMixed}) {
    const std::string text = nested(128, shape);
    SCOPED_TRACE(text.substr(0, 12));
    auto parsed = parse_json_bounded(text);
    ASSERT_TRUE(parsed.ok()) << parsed.error();
    const json copy = *parsed;
    EXPECT_EQ(copy, *parsed);
    // nested() writes the same compact form as dump(), so the dump must reproduce the text
    // exactly.
    EXPECT_EQ(copy.dump(), text);
    json moved = std::move(*parsed);
    EXPECT_EQ(moved.dump(2), json::parse(text).dump(2));
  }
}

TEST(ParseJsonBounded, SizeLimit) {
  // Depth 128 as before, but only 8 bytes of text.
  const JsonLimits eight_bytes{128, 8};
  struct Case {
    const char* name;
    std::string text;
    const char* error;  // nullptr: read
  } cases[] = {
      {"under the limit", "[1,2,3]", nullptr},
      {"at the limit", "[1,2,33]", nullptr},
      {"white space counts", "[1,2,3]  ", "IPC payload exceeds the 8 B limit"},
      {"one byte over", "[1,2,333]", "IPC payload exceeds the 8 B limit"},
      {"over and malformed: the size is checked first", "[[[[[[[[[",
       "IPC payload exceeds the 8 B limit"},
      {"empty", "", kNotJson.c_str()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto parsed = parse_json_bounded(c.text, eight_bytes);
    if (c.error == nullptr) {
      expect_same_as_nlohmann(c.text, parsed);
    } else {
      ASSERT_FALSE(parsed.ok());
      EXPECT_EQ(parsed.error(), c.error);
    }
  }

  // The default limit, on a real text of 16 MiB and one byte.
  std::string text = "\"" + std::string((std::size_t{16} << 20) - 2, 'a') + "\"";
  // The quotes and the run of "a" make exactly 16 MiB; the trailing space is valid white space, so
  // only the size, one byte over, refuses the text.
  text += ' ';
  const auto over = parse_json_bounded(text, kIpcJsonLimits);
  ASSERT_FALSE(over.ok());
  EXPECT_EQ(over.error(), "IPC payload exceeds the 16 MiB limit");
}

// Every malformed text, whatever its fault, gets the same message. The cases with a NUL use string
// literals with the s suffix so that the NUL and the bytes after it stay in the text instead of
// ending it.
TEST(ParseJsonBounded, MalformedTexts) {
  struct Case {
    const char* name;
    std::string text;
  } cases[] = {
      {"empty", ""},
      {"white space only", " \n\t"},
      {"unclosed array", "[1, 2"},
      {"stray closing bracket", "]"},
      {"mismatched brackets", "[1}"},
      {"trailing comma", "[1,]"},
      {"object member without a value", R"({"a":})"},
      {"object key not a string", "{1: 2}"},
      {"leading zero", "01"},
      {"two values", "1 2"},
      {"value then garbage", "{} x"},
      {"misspelt literal", "nul"},
      {"single quotes", "'text'"},
      {"unterminated string", R"("text)"},
      {"raw control character in a string", "\"a\nb\""},
      {"lone surrogate escape", R"("\ud800")"},
      {"invalid UTF-8", "\"\xFF\""},
      {"comment", "/* note */ 1"},
      {"number too large for a double", "1e400"},
      {"NaN", "NaN"},
      {"NUL after the value", "1\0"s},
      {"NUL then garbage", "1\0garbage"s},
      {"NUL inside the text", "[1\0]"s},
      {"NUL inside a string", "\"a\0b\""s},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto parsed = parse_json_bounded(c.text);
    ASSERT_FALSE(parsed.ok());
    EXPECT_EQ(parsed.error(), kNotJson);
  }
}

}  // namespace
}  // namespace vostrel::web
