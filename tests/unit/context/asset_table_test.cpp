// The asset table: the embedded start page, lookups by exact key, damaged streams and hashes.
#include "context/asset_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "asset_test_support.h"
#include "context/embedded_data.h"
#include "context_test_support.h"

namespace vostrel::context {
namespace {

using testing::text_of;

TEST(StartPage, DecompressesToTheSixteenLinePageOfTheHomePage) {
  const AssetTable assets = testing::built_in_assets();
  const auto page = assets.get("/index.html");
  ASSERT_TRUE(page.has_value());
  const std::string text = text_of(*page);
  // The page must be the template with the build's home page filled in.
  EXPECT_EQ(text, testing::expected_start_page(testing::home_page()));
  // 527 fixed bytes and the home page four times: 635 bytes for https://vostrel.fr.
  EXPECT_EQ(text.size(), 527 + 4 * testing::home_page().size());
  // Sixteen line feeds, one ending each line including the last.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 16);
  EXPECT_TRUE(text.ends_with("</html>\n"));
  // Every byte is ASCII and none is NUL.
  EXPECT_TRUE(std::all_of(text.begin(), text.end(),
                          [](char c) { return c > 0 && static_cast<unsigned char>(c) < 0x80; }));
}

TEST(StartPage, MatchesThePageRenderedAtBuildTime) {
  // The brotli stream and the rendered page come from the same template; the stream is the
  // only thing embedded.
  const auto page = testing::built_in_assets().get("/index.html");
  ASSERT_TRUE(page.has_value());
  constexpr const char* kRenderedStartPage = VOSTREL_GENERATED_DIR "/context/dist/index.html";
  // Opened in binary so the comparison sees the exact bytes the build wrote.
  std::ifstream file(kRenderedStartPage, std::ios::binary);
  ASSERT_TRUE(file) << kRenderedStartPage;
  const std::string rendered{std::istreambuf_iterator<char>(file), {}};
  EXPECT_EQ(text_of(*page), rendered);
  // The embedded stream is smaller than the page it decompresses to.
  EXPECT_LT(embedded_start_page().size(), page->size());
  // Sizes go to the test report as properties, for reading only.
  RecordProperty("compressed_bytes", std::to_string(embedded_start_page().size()));
  RecordProperty("page_bytes", std::to_string(page->size()));
}

TEST(AssetTableGet, AnswersOnlyTheExactStoredKey) {
  const AssetTable assets = testing::built_in_assets();
  struct Case {
    const char* key;
    bool found;
  };
  // Only the exact key matches: no case folding, no trimming, no added or missing slash, no prefix
  // match, and no answer for the root or empty key.
  const Case cases[] = {
      {"/index.html", true},  {"index.html", false},
      {"/INDEX.html", false}, {"/index.html ", false},
      {"/index.htm", false},  {"/index.html/", false},
      {"/", false},           {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("\"") + c.key + "\"");
    EXPECT_EQ(assets.get(c.key).has_value(), c.found);
  }
}

TEST(AssetTableGet, ADamagedOrTruncatedStreamGivesNothing) {
  const std::vector<std::uint8_t> good = testing::brotli(testing::expected_start_page("x"));
  // Half of a valid stream, 40 bytes of 0xFF and an empty stream each decode to nothing, while the
  // valid stream in the same table still decodes.
  const std::vector<std::uint8_t> truncated(good.begin(), good.begin() + good.size() / 2);
  const std::vector<std::uint8_t> garbage(40, 0xFF);
  const std::vector<std::uint8_t> empty;
  const std::array<AssetEntry, 4> entries{
      AssetEntry{"/good.html", good}, AssetEntry{"/truncated.html", truncated},
      AssetEntry{"/garbage.html", garbage}, AssetEntry{"/empty.html", empty}};
  const AssetTable assets(entries, {}, {});
  EXPECT_TRUE(assets.get("/good.html").has_value());
  EXPECT_FALSE(assets.get("/truncated.html").has_value());
  EXPECT_FALSE(assets.get("/garbage.html").has_value());
  EXPECT_FALSE(assets.get("/empty.html").has_value());
}

TEST(AssetTableGet, GrowsTheBufferForOutputMuchLargerThanTheStream) {
  // 1 MiB of one letter compresses to under 100 bytes, so the output is more than ten thousand
  // times the stream, and all of it must come back.
  const std::string big(1 << 20, 'a');
  const std::vector<std::uint8_t> stream = testing::brotli(big);
  ASSERT_LT(stream.size(), 100u);
  const std::array<AssetEntry, 1> entries{AssetEntry{"/big.txt", stream}};
  const auto bytes = AssetTable(entries, {}, {}).get("/big.txt");
  ASSERT_TRUE(bytes.has_value());
  EXPECT_EQ(text_of(*bytes), big);
}

TEST(AssetTableIterate, ListsTheStoredPairsInTableOrder) {
  const AssetTable assets = testing::built_in_assets();
  // Iterating after prepare() still lists the stored compressed entry, not a decompressed one.
  assets.prepare();
  const auto entries = assets.iterate();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].key, "/index.html");
  EXPECT_EQ(entries[0].compressed.data(), embedded_start_page().data());  // referred to
  EXPECT_EQ(entries[0].compressed.size(), embedded_start_page().size());
}

TEST(AssetTableHashes, GivesTheGlobalHashesThenThoseOfThePage) {
  // The built-in table holds no hashes for its page.
  EXPECT_TRUE(testing::built_in_assets().hashes_for_page("/index.html").empty());

  const std::array<CspHash, 1> global{CspHash{CspHash::Kind::kScript, "'sha256-g'"}};
  const std::array<CspHash, 2> page{CspHash{CspHash::Kind::kStyle, "'sha256-s'"},
                                    CspHash{CspHash::Kind::kScript, "'sha256-p'"}};
  const std::array<PageHashes, 1> pages{PageHashes{"/index.html", page}};
  const AssetTable assets({}, global, pages);
  struct Case {
    const char* page;
    std::vector<std::string> texts;
  };
  // Global hashes come first, then the page's in stored order; another page and a key differing in
  // case get only the global one.
  const Case cases[] = {
      {"/index.html", {"'sha256-g'", "'sha256-s'", "'sha256-p'"}},
      {"/other.html", {"'sha256-g'"}},
      {"/INDEX.html", {"'sha256-g'"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    std::vector<std::string> texts;
    for (const CspHash& hash : assets.hashes_for_page(c.page)) texts.emplace_back(hash.text);
    EXPECT_EQ(texts, c.texts);
  }
}

}  // namespace
}  // namespace vostrel::context
