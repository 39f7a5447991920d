// The documents that the window shell serves under the local origin, stored brotli-compressed.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace vostrel::context {

// One stored document: its asset key (a path beginning with "/") and its brotli stream.
struct AssetEntry {
  std::string_view key;
  std::span<const std::uint8_t> compressed;
};

// A content-security hash that a page's policy would allow.
struct CspHash {
  enum class Kind { kScript, kStyle };
  Kind kind;
  std::string_view text;
};

struct PageHashes {
  std::string_view page;
  std::span<const CspHash> hashes;
};

// Keys and bytes are constant data of the program; the table refers to them and never copies
// or frees them. Keys are compared as exact byte strings.
class AssetTable {
 public:
  AssetTable(std::span<const AssetEntry> entries, std::span<const CspHash> global_hashes,
             std::span<const PageHashes> page_hashes)
      : entries_(entries), global_hashes_(global_hashes), page_hashes_(page_hashes) {}

  // Nothing to get ready: the table is complete when built.
  void prepare() const {}

  // The document under `key`, decompressed into a new buffer; nothing when the key is not
  // stored or its stream does not decompress.
  std::optional<std::vector<std::uint8_t>> get(std::string_view key) const;

  // Every (key, compressed bytes) pair, in table order.
  std::span<const AssetEntry> iterate() const { return entries_; }

  // The global hashes followed by those of the page `page` (none for an unknown page).
  std::vector<CspHash> hashes_for_page(std::string_view page) const;

 private:
  std::span<const AssetEntry> entries_;
  std::span<const CspHash> global_hashes_;
  std::span<const PageHashes> page_hashes_;
};

// Decompresses a whole brotli stream; nothing when it is damaged or truncated.
std::optional<std::vector<std::uint8_t>> brotli_decompress(std::span<const std::uint8_t> stream);

}  // namespace vostrel::context
