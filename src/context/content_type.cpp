/*
 * Recognises an asset's content type from its leading bytes or from its path, and combines the
 * two. Sniffing tries the prefix table in order, then a RIFF container labelled WEBP, then the
 * HTML tag list. Failing those, it calls the bytes plain text unless a control byte appears. The
 * extension lookup lowercases what follows the last dot of the last path segment.
 * asset_content_type takes the extension for ".svg"; otherwise it takes a sniffed type other than
 * plain text, then the extension, then "text/html".
 */
#include "context/content_type.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>
#include <utility>

namespace vostrel::context {
namespace {

bool starts_with(std::span<const std::uint8_t> bytes, std::string_view prefix) {
  // The length check comes first, so std::equal never reads past the end; each prefix char is
  // compared as a byte, so high bytes in the prefixes match.
  return bytes.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), bytes.begin(),
                    [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
}

bool is_blank(std::uint8_t c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// Case-insensitive match of `tag` after leading blanks, followed by a blank or '>'.
bool starts_with_tag(std::span<const std::uint8_t> bytes, std::string_view tag) {
  std::size_t i = 0;
  while (i < bytes.size() && is_blank(bytes[i])) ++i;
  // Strictly more bytes than the tag must remain, so that the byte after it exists: with "<p" left
  // the tag fails, with "<p>" it passes. i never passes the size, so the subtraction cannot wrap.
  if (bytes.size() - i <= tag.size()) return false;
  for (std::size_t j = 0; j < tag.size(); ++j) {
    if (std::tolower(bytes[i + j]) != std::tolower(static_cast<unsigned char>(tag[j]))) {
      return false;
    }
  }
  // The following byte keeps one tag from matching a longer one: "<br>" fails the "<b" entry
  // because 'r' follows, and then matches "<br".
  const std::uint8_t next = bytes[i + tag.size()];
  return is_blank(next) || next == '>';
}

struct Magic {
  std::string_view prefix;
  std::string_view type;
};

// Checked in order, and the first match wins. Entries holding nul bytes pass their length, since a
// bare literal would end at the first nul; one literal is split so that its hex escape does not
// take in the letters after it.
constexpr std::array<Magic, 14> kMagic{{
    {"\x89PNG\r\n\x1a\n", "image/png"},
    {"\xFF\xD8\xFF", "image/jpeg"},
    {"GIF87a", "image/gif"},
    {"GIF89a", "image/gif"},
    {"BM", "image/bmp"},
    {std::string_view("\x00\x00\x01\x00", 4), "image/x-icon"},
    {"%PDF-", "application/pdf"},
    {"wOFF", "font/woff"},
    {"wOF2", "font/woff2"},
    {std::string_view("\x00\x01\x00\x00", 4), "font/ttf"},
    {"OTTO", "font/otf"},
    {std::string_view("\x00"
                      "asm",
                      4),
     "application/wasm"},
    {"PK\x03\x04", "application/zip"},
    {"\x1F\x8B\x08", "application/gzip"},
}};

constexpr std::array<std::string_view, 17> kHtmlTags{"<!doctype html",
                                                     "<html",
                                                     "<head",
                                                     "<script",
                                                     "<iframe",
                                                     "<h1",
                                                     "<div",
                                                     "<font",
                                                     "<table",
                                                     "<a",
                                                     "<style",
                                                     "<title",
                                                     "<b",
                                                     "<body",
                                                     "<br",
                                                     "<p",
                                                     "<!--"};

struct Extension {
  std::string_view extension;
  std::string_view type;
};

constexpr std::array<Extension, 26> kExtensions{{
    {"html", "text/html"},
    {"htm", "text/html"},
    {"css", "text/css"},
    {"js", "text/javascript"},
    {"mjs", "text/javascript"},
    {"json", "application/json"},
    {"svg", "image/svg+xml"},
    {"png", "image/png"},
    {"jpg", "image/jpeg"},
    {"jpeg", "image/jpeg"},
    {"gif", "image/gif"},
    {"webp", "image/webp"},
    {"ico", "image/vnd.microsoft.icon"},
    {"bmp", "image/bmp"},
    {"avif", "image/avif"},
    {"woff", "font/woff"},
    {"woff2", "font/woff2"},
    {"ttf", "font/ttf"},
    {"otf", "font/otf"},
    {"wasm", "application/wasm"},
    {"txt", "text/plain"},
    {"xml", "application/xml"},
    {"pdf", "application/pdf"},
    {"mp3", "audio/mpeg"},
    {"mp4", "video/mp4"},
    {"webm", "video/webm"},
}};

}  // namespace

std::optional<std::string_view> content_type_from_bytes(std::span<const std::uint8_t> bytes) {
  // Empty bytes give nothing rather than "text/plain", so asset_content_type falls back to the
  // extension.
  if (bytes.empty()) return std::nullopt;
  for (const Magic& magic : kMagic) {
    if (starts_with(bytes, magic.prefix)) return magic.type;
  }
  // The size check makes the 4 bytes at offset 8 readable; the RIFF prefix alone only proves 4.
  if (starts_with(bytes, "RIFF") && bytes.size() >= 12 &&
      std::string_view(reinterpret_cast<const char*>(bytes.data()) + 8, 4) == "WEBP") {
    return "image/webp";
  }
  for (std::string_view tag : kHtmlTags) {
    // "<!--" needs no following blank.
    if (tag == "<!--" ? starts_with(bytes, tag) : starts_with_tag(bytes, tag)) return "text/html";
  }
  // Bytes of 0x20 and up, high bytes included, count as text, as do tab, newline, carriage return,
  // form feed and escape.
  const bool binary = std::any_of(bytes.begin(), bytes.end(), [](std::uint8_t c) {
    return c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != 0x1B;
  });
  if (binary) return std::nullopt;
  return "text/plain";
}

std::optional<std::string_view> content_type_from_extension(std::string_view path) {
  const std::size_t slash = path.find_last_of('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.find_last_of('.');
  // Only the last segment is searched, so a dot in a directory name is ignored: "a.b/readme" gives
  // nothing, and "archive.tar.gz" looks up "gz".
  if (dot == std::string_view::npos) return std::nullopt;
  std::string extension(name.substr(dot + 1));
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const Extension& entry : kExtensions) {
    if (entry.extension == extension) return entry.type;
  }
  return std::nullopt;
}

std::string_view asset_content_type(std::string_view path, std::span<const std::uint8_t> bytes) {
  if (path.ends_with(".svg")) return content_type_from_extension(path).value_or("image/svg+xml");
  const std::optional<std::string_view> sniffed = content_type_from_bytes(bytes);
  // Plain text is set aside so that a text file keeps its extension's type: "site.css" sniffs as
  // text and ends as "text/css".
  if (sniffed && *sniffed != "text/plain") return *sniffed;
  return content_type_from_extension(path).value_or("text/html");
}

}  // namespace vostrel::context
