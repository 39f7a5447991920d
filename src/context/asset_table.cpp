/*
 * Serves the embedded assets. get finds an entry by key with a linear scan and Brotli-decompresses
 * its bytes on every call. hashes_for_page joins the global CSP hashes with those of one page.
 */
#include "context/asset_table.h"

#include <brotli/decode.h>

#include <memory>

namespace vostrel::context {

std::optional<std::vector<std::uint8_t>> brotli_decompress(std::span<const std::uint8_t> stream) {
  std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> decoder(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
  if (!decoder) return std::nullopt;

  // The buffer starts at the compressed size and grows as the output needs.
  std::vector<std::uint8_t> out(stream.size() > 0 ? stream.size() : 1);
  std::size_t written = 0;
  std::size_t available_in = stream.size();
  const std::uint8_t* next_in = stream.data();
  for (;;) {
    std::size_t available_out = out.size() - written;
    std::uint8_t* next_out = out.data() + written;
    const BrotliDecoderResult result = BrotliDecoderDecompressStream(
        decoder.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
    // The decoder moves next_out forward, so the remaining space tells how many bytes have been
    // written in total.
    written = out.size() - available_out;
    switch (result) {
      case BROTLI_DECODER_RESULT_SUCCESS:
        out.resize(written);
        return out;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
        // Doubling means a 100-byte stream retries with 200, then 400 and so on; written is kept,
        // so decoding resumes where it stopped.
        out.resize(out.size() * 2);
        break;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:  // the stream ends too early
      case BROTLI_DECODER_RESULT_ERROR:
        return std::nullopt;
    }
  }
}

std::optional<std::vector<std::uint8_t>> AssetTable::get(std::string_view key) const {
  for (const AssetEntry& entry : entries_) {
    // The first matching key wins, and a corrupt stream yields nullopt, the same result as a
    // missing key.
    if (entry.key == key) return brotli_decompress(entry.compressed);
  }
  return std::nullopt;
}

std::vector<CspHash> AssetTable::hashes_for_page(std::string_view page) const {
  // Global hashes come first, then those of the first entry matching the page; an unknown page
  // gets only the global hashes.
  std::vector<CspHash> out(global_hashes_.begin(), global_hashes_.end());
  for (const PageHashes& entry : page_hashes_) {
    if (entry.page == page) {
      out.insert(out.end(), entry.hashes.begin(), entry.hashes.end());
      break;
    }
  }
  return out;
}

}  // namespace vostrel::context
