// Building asset tables of one's own for the tests: brotli streams of given texts.
#pragma once

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vostrel::context::testing {

// Compresses at default quality and window into a buffer sized to the library's worst case plus
// slack; the call replaces size with the bytes written and the vector is cut to that, a failure
// being recorded as a test failure.
inline std::vector<std::uint8_t> brotli(std::string_view text) {
  std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(text.size()) + 16);
  std::size_t size = out.size();
  const bool ok = BrotliEncoderCompress(
      BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, text.size(),
      reinterpret_cast<const std::uint8_t*>(text.data()), &size, out.data());
  EXPECT_TRUE(ok);
  out.resize(size);
  return out;
}

// Copies the bytes one for one into a string, for comparing with page text.
inline std::string text_of(const std::vector<std::uint8_t>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

// The start page as the home page makes it: 16 lines, each ended by a line feed.
inline std::string expected_start_page(const std::string& home) {
  // home appears four times: the refresh target, the script, the link's href and its text.
  return "<!doctype html>\n"
         "<html lang=\"fr\">\n"
         "  <head>\n"
         "    <meta charset=\"utf-8\" />\n"
         "    <meta name=\"viewport\" content=\"width=device-width, initial-scale=1\" />\n"
         "    <title>Vostrel</title>\n"
         "    <meta http-equiv=\"refresh\" content=\"0; url=" +
         home +
         "\" />\n"
         "    <script>window.location.replace(\"" +
         home +
         "\");</script>\n"
         "  </head>\n"
         "  <body style=\"margin:0;background:#07080d;color:white;font-family:system-ui,"
         "-apple-system,BlinkMacSystemFont,'Segoe UI',sans-serif\">\n"
         "    <noscript>\n"
         "      <p>Ouverture de Vostrel...</p>\n"
         "      <a href=\"" +
         home + "\">" + home +
         "</a>\n"
         "    </noscript>\n"
         "  </body>\n"
         "</html>\n";
}

}  // namespace vostrel::context::testing
