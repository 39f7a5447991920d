// The held update archive, in an in-memory file and in a heap vector, and the joiner that
// appends a download's chunks to it (and hashes them) on a thread of its own.
#include "app_updater/archive_bytes.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <cstdint>
#include <functional>
#include <numeric>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "app_updater/archive_join.h"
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

// The joiner holds every chunk added, in order, across blocks that fill up and wait for the
// thread, whichever way the archive is held; with a hash asked for, it is the archive's
// BLAKE2b-512, also for an empty archive, and without, there is none.
TEST(ArchiveJoiner, JoinsEveryChunkInOrderAndHashesItWhenAsked) {
  for (const auto& holder : kHolders) {
    for (bool hash : {true, false}) {
      for (std::size_t chunks : {std::size_t{0}, std::size_t{3}, kChunks.size()}) {
        SCOPED_TRACE(std::string(holder.name) + (hash ? ", hashed, " : ", not hashed, ") +
                     std::to_string(chunks) + " chunks");
        ArchiveBytes archive = holder.make();
        std::vector<std::uint8_t> all;
        Result<std::optional<MinisignHash>> joined = std::optional<MinisignHash>();
        {
          ArchiveJoiner joiner(archive, hash);
          for (std::size_t i = 0; i < chunks; ++i) {
            const auto chunk = random_bytes(kChunks[i], static_cast<unsigned>(i) + 20);
            ASSERT_TRUE(joiner.add(chunk).ok());
            all.insert(all.end(), chunk.begin(), chunk.end());
          }
          joined = joiner.finish();
        }
        ASSERT_TRUE(joined.ok()) << joined.error();
        EXPECT_EQ(viewed(archive), all);
        if (hash) {
          ASSERT_TRUE(joined->has_value());
          EXPECT_EQ(**joined, hash_of(all));
        } else {
          EXPECT_FALSE(joined->has_value());
        }
      }
    }
  }
}

// A transfer that failed: the joiner goes without finishing, and what reached the archive by
// then is whole blocks of what was added, in order.
TEST(ArchiveJoiner, LeftUnfinishedItStopsAtABlocksEnd) {
  ArchiveBytes archive = ArchiveBytes::in_memory_file();
  std::vector<std::uint8_t> all;
  {
    ArchiveJoiner joiner(archive, true);
    for (unsigned i = 0; i < 40; ++i) {
      const auto chunk = random_bytes(65536, i);
      ASSERT_TRUE(joiner.add(chunk).ok());
      all.insert(all.end(), chunk.begin(), chunk.end());
    }
  }
  EXPECT_EQ(archive.size() % (256u << 10), 0u);
  EXPECT_LE(archive.size(), all.size());
  const auto held = viewed(archive);
  EXPECT_TRUE(std::equal(held.begin(), held.end(), all.begin()));
}

// An in-memory file that takes no more (here past the process's file size limit) stops the join:
// the next chunks and the end tell the failure's text, and nothing after it reaches the archive.
TEST(ArchiveJoiner, AnAppendThatFailsIsToldAndEndsTheJoin) {
  rlimit before{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
  const auto ignored = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = before;
  small.rlim_cur = 512u << 10;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);

  ArchiveBytes archive = ArchiveBytes::in_memory_file();
  std::optional<std::string> failure;
  std::optional<std::string> at_the_end;
  {
    ArchiveJoiner joiner(archive, true);
    for (unsigned i = 0; i < 64 && !failure; ++i) {
      auto added = joiner.add(random_bytes(65536, i));
      if (!added.ok()) failure = added.error();
    }
    auto finished = joiner.finish();
    if (!finished.ok()) at_the_end = finished.error();
  }
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &before), 0);
  std::signal(SIGXFSZ, ignored);

  ASSERT_TRUE(failure.has_value());
  EXPECT_EQ(*failure, "the update archive cannot be held in memory: File too large");
  EXPECT_EQ(at_the_end, failure);
  EXPECT_EQ(archive.size(), 512u << 10);
}

}  // namespace
}  // namespace vostrel::app_updater
