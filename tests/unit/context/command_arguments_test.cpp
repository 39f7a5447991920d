// A command's arguments: read within the IPC limits once its call is admitted, then by key with
// the texts a page receives for an argument that cannot be read.
#include "context/command_arguments.h"

#include <gtest/gtest.h>

#include <string>

namespace vostrel::context {
namespace {

using nlohmann::json;

// 1048576 bytes; the payload limit is 16 of them.
constexpr std::size_t kMiB = std::size_t{1} << 20;

TEST(ReadCallArguments, JsonTextsAndBytesWithinTheLimits) {
  const std::string deep_128 = std::string(128, '[') + std::string(128, ']');
  const std::string deep_129 = std::string(129, '[') + std::string(129, ']');
  // A JSON string of 16 MiB with one space after it: refused before it is read.
  const std::string past_size = '"' + std::string(16 * kMiB - 2, 'a') + "\" ";
  struct Case {
    const char* name;
    std::string payload;
    bool bytes;
    std::string error;  // empty: read
    bool too_large = false;  // left behind by the channel
  };
  // Trailing text after a complete value fails the whole text; 128 nested arrays are the deepest
  // accepted; bytes are never parsed, so bytes starting with NUL or too deep as JSON pass; exactly
  // 16 MiB of bytes passes and one more byte fails.
  const Case cases[] = {
      {"object", R"({"url":"https://a.example/","n":[1,2]})", false, ""},
      {"scalar", " 5 ", false, ""},
      // What a call without arguments sends, and texts that only begin like it.
      {"empty object", "{}", false, ""},
      {"empty object among spaces", " {} ", false, ""},
      {"empty object and more", "{}x", false, "IPC payload is not valid JSON"},
      {"empty object twice", "{}{}", false, "IPC payload is not valid JSON"},
      {"bytes of an empty object", "{}", true, ""},
      {"128 levels", deep_128, false, ""},
      {"129 levels", deep_129, false, "IPC payload nests deeper than 128 levels"},
      {"not JSON", "{", false, "IPC payload is not valid JSON"},
      {"empty text", "", false, "IPC payload is not valid JSON"},
      {"one byte past 16 MiB of JSON", past_size, false,
       "IPC payload exceeds the 16 MiB limit"},
      {"bytes", std::string("\x00\x01{", 3), true, ""},
      {"bytes that are no JSON text", deep_129, true, ""},
      {"16 MiB of bytes", std::string(16 * kMiB, '\xff'), true, ""},
      {"one byte past 16 MiB of bytes", std::string(16 * kMiB + 1, 'x'), true,
       "IPC payload exceeds the 16 MiB limit"},
      // The channel carries no payload past the limit, only the mark; an empty text is then
      // no JSON text to read.
      {"JSON left behind as too large", "", false, "IPC payload exceeds the 16 MiB limit", true},
      {"bytes left behind as too large", "", true, "IPC payload exceeds the 16 MiB limit", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case hands over the text, the bytes flag and the channel's too-large mark as one unread
    // value.
    const auto read = read_call_arguments(UnreadArguments{c.payload, c.bytes, c.too_large});
    if (!c.error.empty()) {
      ASSERT_FALSE(read.ok());
      EXPECT_EQ(read.error(), c.error);
    } else if (c.bytes) {
      ASSERT_TRUE(read.ok()) << read.error();
      ASSERT_TRUE(std::holds_alternative<RawBytes>(*read));
      // Bytes come back unchanged as RawBytes.
      EXPECT_EQ(std::get<RawBytes>(*read).bytes, c.payload);
    } else {
      ASSERT_TRUE(read.ok()) << read.error();
      ASSERT_TRUE(std::holds_alternative<json>(*read));
      // JSON is compared as parsed values, so spacing around the text does not matter.
      EXPECT_EQ(std::get<json>(*read), json::parse(c.payload));
    }
  }
}

TEST(ReadTextArgument, ReadsAStringUnchanged) {
  const json args = json::parse(R"({"kind": "  notifications ", "other": 1})");
  const auto kind = read_text_argument(args, "open_desktop_permission_settings", "kind");
  ASSERT_TRUE(kind.ok()) << kind.error();
  // No trimming: the leading and trailing spaces stay.
  EXPECT_EQ(*kind, "  notifications ");
}

TEST(ReadTextArgument, FailureTexts) {
  const std::string missing =
      "invalid args `kind` for command `open_desktop_permission_settings`: command "
      "open_desktop_permission_settings missing required key kind";
  const std::string wrong =
      "invalid args `kind` for command `open_desktop_permission_settings`: invalid type: ";
  // The key lookup is case-sensitive, and arguments that are no object give the missing-key text;
  // for a wrong type the text names the JSON kind, showing the value in backticks for integers,
  // booleans and floats only.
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
  // The bytes-payload text names the command and the key twice, the way the missing-key text does.
  EXPECT_EQ(bytes_payload_argument_error("open_oauth_browser", "url").message,
            "invalid args `url` for command `open_oauth_browser`: command open_oauth_browser "
            "expected a value for key url but the IPC call used a bytes payload");
}

TEST(ReadTextArgument, ArgumentsOfEitherKind) {
  const CommandArguments object = json{{"url", "u"}};
  const auto url = read_text_argument(object, "open_oauth_browser", "url");
  ASSERT_TRUE(url.ok()) << url.error();
  EXPECT_EQ(*url, "u");
  // Reading a key from RawBytes gives the bytes-payload error even though these bytes are valid
  // JSON.
  const CommandArguments bytes = RawBytes{R"({"url":"u"})"};
  EXPECT_EQ(read_text_argument(bytes, "open_oauth_browser", "url").error(),
            bytes_payload_argument_error("open_oauth_browser", "url").message);
}

}  // namespace
}  // namespace vostrel::context
