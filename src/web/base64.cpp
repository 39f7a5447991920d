/*
 * Encodes bytes as base64 text, three bytes to four symbols, and decodes such text in two passes.
 * The first pass checks every byte, finds where the padding starts and checks the lengths. The
 * second feeds the symbols before the padding through a bit accumulator to get the bytes. The
 * decoding table is built at compile time from the same alphabet the encoder indexes, so both
 * directions agree on each symbol's value.
 */
#include "web/base64.h"

#include <array>

namespace vostrel::web {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<std::int8_t, 256> make_decode_table() {
  std::array<std::int8_t, 256> table{};
  // Bytes outside the alphabet, "=" among them, stay -1; the decoder deals with "=" before it
  // reads the table, so a negative entry always means a byte to reject.
  for (auto& entry : table) entry = -1;
  for (int i = 0; i < 64; ++i)
    table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::int8_t>(i);
  return table;
}

constexpr auto kDecode = make_decode_table();

std::string symbol_error(const char* what, unsigned char byte, std::size_t offset) {
  return std::string(what) + std::to_string(byte) + ", offset " + std::to_string(offset) + ".";
}

}  // namespace

std::string base64_encode(std::span<const std::uint8_t> bytes) {
  std::string out;
  // Four characters for every started group of three bytes, padding included: 5 bytes reserve 8.
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t group =
        (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
    out += kAlphabet[(group >> 18) & 0x3F];
    out += kAlphabet[(group >> 12) & 0x3F];
    out += kAlphabet[(group >> 6) & 0x3F];
    out += kAlphabet[group & 0x3F];
  }
  const std::size_t rest = bytes.size() - i;
  // One leftover byte gives two symbols and "==", so "M" (0x4D) encodes to "TQ=="; two leftover
  // bytes give three symbols and one "=".
  if (rest == 1) {
    const std::uint32_t group = std::uint32_t{bytes[i]} << 16;
    out += kAlphabet[(group >> 18) & 0x3F];
    out += kAlphabet[(group >> 12) & 0x3F];
    out += "==";
  } else if (rest == 2) {
    const std::uint32_t group =
        (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8);
    out += kAlphabet[(group >> 18) & 0x3F];
    out += kAlphabet[(group >> 12) & 0x3F];
    out += kAlphabet[(group >> 6) & 0x3F];
    out += '=';
  }
  return out;
}

std::string base64_encode(std::string_view bytes) {
  return base64_encode(
      std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

Result<std::vector<std::uint8_t>> base64_decode(std::string_view text) {
  // Symbols run up to the first "="; only "=" may follow it.
  std::size_t symbols = text.size();
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte == '=') {
      if (symbols == text.size()) symbols = i;
      continue;
    }
    if (kDecode[byte] < 0) return err(symbol_error("Invalid symbol ", byte, i));
    if (symbols != text.size()) {
      // A symbol after padding: the padding that came first is out of place.
      return err(symbol_error("Invalid symbol ", '=', symbols));
    }
  }
  const std::size_t padding = text.size() - symbols;
  const std::size_t tail = symbols % 4;
  // A symbol carries only 6 bits, too few for a byte, so 4n + 1 symbols cannot be valid; tails 2
  // and 3 need 2 and 1 "=" to reach a multiple of four, and an empty text passes with no bytes.
  if (tail == 1) return err("Invalid input length: " + std::to_string(symbols));
  const std::size_t expected_padding = tail == 0 ? 0 : 4 - tail;
  if (padding != expected_padding) return err("Invalid padding");

  std::vector<std::uint8_t> out;
  out.reserve(symbols / 4 * 3 + 2);
  // Only the bits not yet emitted stay in `bits`, at most 7 before a shift, so the 32-bit
  // accumulator never overflows.
  std::uint32_t bits = 0;
  int bit_count = 0;
  for (std::size_t i = 0; i < symbols; ++i) {
    bits = (bits << 6) | static_cast<std::uint32_t>(kDecode[static_cast<unsigned char>(text[i])]);
    bit_count += 6;
    if (bit_count >= 8) {
      bit_count -= 8;
      out.push_back(static_cast<std::uint8_t>((bits >> bit_count) & 0xFF));
      bits &= (1u << bit_count) - 1;
    }
  }
  // After the last full byte, 2 (tail 3) or 4 (tail 2) bits of the last symbol are left over.
  if (bit_count > 0 && (bits & ((1u << bit_count) - 1)) != 0) {
    return err(symbol_error("Invalid last symbol ", static_cast<unsigned char>(text[symbols - 1]),
                            symbols - 1));
  }
  return out;
}

}  // namespace vostrel::web
