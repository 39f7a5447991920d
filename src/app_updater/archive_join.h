// The body of an update download on its way into the held archive. The receiving thread copies
// each chunk into a block of 256 KiB; a full block goes to a thread of the joiner's own, which
// hashes it (for a pre-hashed signature) and appends it to the archive, while the receiving
// thread fills the next. The transfer's thread then does no more than a copy per chunk, the
// hash's time and the in-memory file's writes overlap the transfer, and only the last block is
// left to hash and append after the last chunk.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "app_updater/archive_bytes.h"
#include "app_updater/signature.h"
#include "base/result.h"

namespace vostrel::app_updater {

class ArchiveJoiner {
 public:
  // Joins to `archive`, which must outlive the joiner and take no other appends meanwhile;
  // hashes what it joins when `hash` is set.
  ArchiveJoiner(ArchiveBytes& archive, bool hash);
  ArchiveJoiner(const ArchiveJoiner&) = delete;
  ArchiveJoiner& operator=(const ArchiveJoiner&) = delete;
  // Stops the thread without joining what is still waiting (a transfer that failed).
  ~ArchiveJoiner();

  // Adds `chunk` after the chunks before it. The failure's text when a block could not join
  // the archive; nothing more is joined after one.
  [[nodiscard]] Result<void> add(std::span<const std::uint8_t> chunk);
  // Joins the rest and waits for the thread: the hash of everything added when asked for,
  // nothing otherwise, or the failure's text. The joiner is spent.
  [[nodiscard]] Result<std::optional<MinisignHash>> finish();

 private:
  using Block = std::vector<std::uint8_t>;
  // Hands the block being filled to the thread and takes an empty one, waiting for one when
  // every block is on its way.
  void hand_over();
  void join_blocks();

  ArchiveBytes& archive_;
  std::optional<MinisignHasher> hasher_;
  Block filling_;  // the receiving thread's
  std::mutex mutex_;
  std::condition_variable work_;   // a block to join, or the end
  std::condition_variable freed_;  // a block emptied, or a failure
  std::deque<Block> full_;         // waiting to join, in order
  std::vector<Block> empty_;       // joined, for reuse
  std::size_t blocks_ = 1;         // made so far, at most kBlocks
  bool ended_ = false;             // no more blocks will come
  bool stopped_ = false;           // what waits is not wanted any more
  std::optional<std::string> failure_;
  std::atomic<bool> failed_ = false;  // failure_ is set
  std::thread thread_;
};

}  // namespace vostrel::app_updater
