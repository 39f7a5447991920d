// The held update archive, in an in-memory file and in a heap vector, and the archive's hash
// taken while it is appended (on a thread that reads behind the appends, or inline).
#include "app_updater/archive_bytes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <numeric>
#include <random>
#include <span>
#include <vector>

#include "app_updater/archive_hash.h"
#include "app_updater/signature.h"

namespace vostrel::app_updater {
namespace {

std::vector<std::uint8_t> random_bytes(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<std::uint8_t> bytes(size);
  for (auto& byte : bytes) byte = static_cast<std::uint8_t>(random());
  return bytes;
}

std::vector<std::uint8_t> viewed(ArchiveBytes& archive) {
  auto view = archive.view();
  EXPECT_TRUE(view.ok()) << (view.ok() ? "" : view.error());
  return view.ok() ? std::vector<std::uint8_t>(view->begin(), view->end())
                   : std::vector<std::uint8_t>{};
}

MinisignHash hash_of(std::span<const std::uint8_t> bytes) {
  MinisignHasher hasher;
  hasher.update(bytes);
  return hasher.finish();
}

// Chunk sizes as a transfer delivers them: empty ones, tiny ones, TLS records, and a piece
// larger than the follower's block; about 3 MiB in all.
const std::vector<std::size_t> kChunks = [] {
  std::vector<std::size_t> sizes = {0, 1, 16384, 0, 7, (1 << 20) + 3, 16384, 5};
  while (std::accumulate(sizes.begin(), sizes.end(), std::size_t{0}) < (3u << 20)) {
    sizes.push_back(16384 - sizes.size());
  }
  return sizes;
}();

struct Holder {
  const char* name;
  std::function<ArchiveBytes()> make;
  bool in_file;
};
const Holder kHolders[] = {{"in-memory file", [] { return ArchiveBytes::in_memory_file(); }, true},
                           {"heap vector", [] { return ArchiveBytes(); }, false}};

TEST(ArchiveBytes, HoldsEveryChunkInOrderAndReadsBackAnyPart) {
  for (const auto& holder : kHolders) {
    SCOPED_TRACE(holder.name);
    ArchiveBytes archive = holder.make();
    EXPECT_EQ(archive.in_file(), holder.in_file);
    EXPECT_TRUE(viewed(archive).empty());

    std::vector<std::uint8_t> expected;
    unsigned seed = 1;
    for (std::size_t size : kChunks) {
      const auto chunk = random_bytes(size, seed++);
      ASSERT_TRUE(archive.append(chunk).ok());
      expected.insert(expected.end(), chunk.begin(), chunk.end());
      // A view taken between appends is remade with the bytes that came after it.
      if (seed % 4 == 0) {
        ASSERT_EQ(viewed(archive), expected);
      }
    }
    EXPECT_EQ(archive.size(), expected.size());
    EXPECT_EQ(viewed(archive), expected);
    EXPECT_GE(archive.held_bytes(), expected.size());

    for (std::size_t offset : {std::size_t{0}, std::size_t{1}, std::size_t{16385},
                               expected.size() - 10, expected.size()}) {
      std::vector<std::uint8_t> out(1000);
      const std::size_t count = archive.read_at(offset, out);
      ASSERT_EQ(count, std::min<std::size_t>(1000, expected.size() - offset)) << offset;
      EXPECT_TRUE(std::equal(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(count),
                             expected.begin() + static_cast<std::ptrdiff_t>(offset)))
          << offset;
    }

    // Moved, the bytes go along and the view with them; the one moved from is empty.
    ArchiveBytes moved = std::move(archive);
    EXPECT_EQ(moved.size(), expected.size());
    EXPECT_EQ(viewed(moved), expected);
    EXPECT_EQ(archive.size(), 0u);  // NOLINT: the moved-from state is specified
    EXPECT_TRUE(viewed(archive).empty());
    ArchiveBytes replaced = holder.make();
    ASSERT_TRUE(replaced.append(random_bytes(100, 99)).ok());
    replaced = std::move(moved);
    EXPECT_EQ(viewed(replaced), expected);
  }
}

TEST(ArchiveBytes, BytesGivenInAVectorAreHeldAsThey) {
  const auto bytes = random_bytes(5000, 7);
  ArchiveBytes archive = bytes;
  EXPECT_FALSE(archive.in_file());
  EXPECT_EQ(viewed(archive), bytes);
  ASSERT_TRUE(archive.append(std::vector<std::uint8_t>{1, 2}).ok());
  EXPECT_EQ(archive.size(), 5002u);
}

// The hash that follows the appends is the archive's BLAKE2b-512, whichever way it is held,
// however the chunks fall, and also for an empty archive.
TEST(ArchiveHashFollower, FinishesWithTheHashOfEverythingAppended) {
  for (const auto& holder : kHolders) {
    for (std::size_t chunks : {std::size_t{0}, std::size_t{3}, kChunks.size()}) {
      SCOPED_TRACE(std::string(holder.name) + ", " + std::to_string(chunks) + " chunks");
      ArchiveBytes archive = holder.make();
      ArchiveHashFollower follower(archive);
      std::vector<std::uint8_t> all;
      for (std::size_t i = 0; i < chunks; ++i) {
        const auto chunk = random_bytes(kChunks[i], static_cast<unsigned>(i) + 20);
        ASSERT_TRUE(archive.append(chunk).ok());
        follower.appended(chunk);
        all.insert(all.end(), chunk.begin(), chunk.end());
      }
      auto hash = follower.finish();
      ASSERT_TRUE(hash.ok()) << hash.error();
      EXPECT_EQ(*hash, hash_of(all));
    }
  }
}

TEST(ArchiveHashFollower, LeftUnfinishedItStopsWithoutTheRest) {
  ArchiveBytes archive = ArchiveBytes::in_memory_file();
  {
    ArchiveHashFollower follower(archive);
    for (unsigned i = 0; i < 40; ++i) {
      const auto chunk = random_bytes(65536, i);
      ASSERT_TRUE(archive.append(chunk).ok());
      follower.appended(chunk);
    }
  }  // a transfer that failed: the follower goes, the archive stays whole
  EXPECT_EQ(archive.size(), 40u * 65536u);
}

}  // namespace
}  // namespace vostrel::app_updater
