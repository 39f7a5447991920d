// The hash that pre-hashed signatures sign, as the download takes it through the loaded
// library's table: BLAKE2b-512 against the published digests and against libsodium's
// crypto_generichash called whole, for messages around the block size and larger, given whole
// or in pieces that fall anywhere.
#include "app_updater/signature.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vostrel::app_updater {
namespace {

std::string hex(const MinisignHash& digest) {
  std::string out;
  for (std::uint8_t byte : digest) {
    char pair[3];
    std::snprintf(pair, sizeof pair, "%02x", byte);
    out += pair;
  }
  return out;
}

MinisignHash whole(std::span<const std::uint8_t> message) {
  MinisignHasher hasher;
  hasher.update(message);
  return hasher.finish();
}

MinisignHash libsodium_digest(std::span<const std::uint8_t> message) {
  MinisignHash digest{};
  EXPECT_EQ(
      crypto_generichash(digest.data(), digest.size(), message.data(), message.size(), nullptr, 0),
      0);
  return digest;
}

TEST(MinisignHasher, GivesThePublishedDigests) {
  struct Row {
    std::string_view message;
    std::string_view digest;
  };
  const Row rows[] = {
      {"",
       "786a02f742015903c6c6fd852552d272912f4740e15847618a86e217f71f5419"
       "d25e1031afee585313896444934eb04b903a685b1448b755d56f701afe9be2ce"},
      {"abc",  // RFC 7693, appendix A
       "ba80a53f981c4d0d6a2797b69f12f6e94c212f14685ac4b74b12bb6fdbffa2d1"
       "7d87c5392aab792dc252d5de4533cc9518d38aa8dbf1925ab92386edd4009923"},
      {"The quick brown fox jumps over the lazy dog",
       "a8add4bdddfd93e4877d2746e62817b116364a1fa7bc148d95090bc7333b3673"
       "f82401cf7aa2e4cb1ecd90296e3f14cb5413f8ed77be73045b13914cdcd6a918"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.message));
    const std::span bytes(reinterpret_cast<const std::uint8_t*>(row.message.data()),
                          row.message.size());
    EXPECT_EQ(hex(whole(bytes)), row.digest);
  }
}

// The final block is compressed differently from the others, so the cases are the lengths on
// either side of a block's end, and pieces that end exactly on one or cross it.
TEST(MinisignHasher, AgreesWithLibsodiumHoweverTheMessageIsCut) {
  ASSERT_GE(sodium_init(), 0);
  std::mt19937 random(11);
  std::vector<std::uint8_t> bytes((1 << 20) + 300);
  for (auto& byte : bytes) byte = static_cast<std::uint8_t>(random());

  struct Cut {
    const char* name;
    std::function<std::size_t(std::size_t index)> piece;  // the size of piece number `index`
  };
  const Cut cuts[] = {
      {"whole", [](std::size_t) { return std::size_t{1} << 30; }},
      {"byte by byte", [](std::size_t) { return std::size_t{1}; }},
      {"blocks", [](std::size_t) { return std::size_t{128}; }},
      {"empty pieces between blocks", [](std::size_t i) { return i % 2 ? 0 : std::size_t{128}; }},
      {"a block less one, then more", [](std::size_t i) { return i % 2 ? 129 : std::size_t{127}; }},
      {"growing", [](std::size_t i) { return 2 * i + 1; }},
      {"TLS records", [](std::size_t) { return std::size_t{16384}; }},
  };
  for (std::size_t length :
       {0, 1, 111, 112, 127, 128, 129, 255, 256, 257, 1000, 16384, 65537, (1 << 20) + 300}) {
    const std::span message = std::span<const std::uint8_t>(bytes).first(length);
    const MinisignHash expected = libsodium_digest(message);
    for (const Cut& cut : cuts) {
      if (std::string_view(cut.name) == "byte by byte" && length > 16384) continue;
      SCOPED_TRACE(std::to_string(length) + " bytes, " + cut.name);
      MinisignHasher hasher;
      std::span rest = message;
      for (std::size_t i = 0; !rest.empty(); ++i) {
        const std::size_t size = std::min(cut.piece(i), rest.size());
        hasher.update(rest.first(size));
        rest = rest.subspan(size);
      }
      EXPECT_EQ(hex(hasher.finish()), hex(expected));
    }
  }
}

// Changing any one byte changes the digest, wherever the byte is in its block.
TEST(MinisignHasher, EveryByteCounts) {
  std::vector<std::uint8_t> bytes(300, 0x5a);
  const MinisignHash original = whole(bytes);
  for (std::size_t at : {std::size_t{0}, std::size_t{7}, std::size_t{8}, std::size_t{127},
                         std::size_t{128}, std::size_t{255}, std::size_t{256}, std::size_t{299}}) {
    SCOPED_TRACE(at);
    bytes[at] ^= 0x01;
    EXPECT_NE(whole(bytes), original);
    bytes[at] ^= 0x01;
  }
  EXPECT_EQ(whole(bytes), original);
}

}  // namespace
}  // namespace vostrel::app_updater
