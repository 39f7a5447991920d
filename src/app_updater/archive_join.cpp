#include "app_updater/archive_join.h"

#include <algorithm>
#include <utility>

namespace vostrel::app_updater {
namespace {

// A block: one write into the in-memory file for sixteen TLS records, and little enough left to
// hash and append after the last chunk that the end does not wait for it.
constexpr std::size_t kBlockSize = std::size_t{256} << 10;
// The blocks that may exist at once: the one being filled, the one being joined and two waiting,
// so that a moment's delay of the thread does not stop the transfer. When all are taken, the
// receiving thread waits, which bounds the memory at 1 MiB.
constexpr std::size_t kBlocks = 4;

std::vector<std::uint8_t> new_block() {
  std::vector<std::uint8_t> block;
  block.reserve(kBlockSize);
  return block;
}

}  // namespace

ArchiveJoiner::ArchiveJoiner(ArchiveBytes& archive, bool hash)
    : archive_(archive), filling_(new_block()) {
  if (hash) hasher_.emplace();
  thread_ = std::thread([this] { join_blocks(); });
}

ArchiveJoiner::~ArchiveJoiner() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard lock(mutex_);
    stopped_ = true;
  }
  work_.notify_one();
  thread_.join();
}

Result<void> ArchiveJoiner::add(std::span<const std::uint8_t> chunk) {
  while (!chunk.empty() && !failed_.load(std::memory_order_acquire)) {
    const std::size_t taken = std::min(kBlockSize - filling_.size(), chunk.size());
    filling_.insert(filling_.end(), chunk.begin(),
                    chunk.begin() + static_cast<std::ptrdiff_t>(taken));
    chunk = chunk.subspan(taken);
    if (filling_.size() == kBlockSize) hand_over();
  }
  if (failed_.load(std::memory_order_acquire)) {
    std::lock_guard lock(mutex_);
    return err(*failure_);
  }
  return {};
}

void ArchiveJoiner::hand_over() {
  std::unique_lock lock(mutex_);
  full_.push_back(std::move(filling_));
  work_.notify_one();
  if (empty_.empty() && blocks_ < kBlocks) {
    ++blocks_;
    lock.unlock();
    filling_ = new_block();
    return;
  }
  freed_.wait(lock, [this] { return !empty_.empty() || failure_.has_value(); });
  if (empty_.empty()) {  // failed: nothing more is joined
    filling_.clear();
    return;
  }
  filling_ = std::move(empty_.back());
  empty_.pop_back();
}

Result<std::optional<MinisignHash>> ArchiveJoiner::finish() {
  {
    std::lock_guard lock(mutex_);
    if (!filling_.empty() && !failure_) full_.push_back(std::move(filling_));
    ended_ = true;
  }
  work_.notify_one();
  thread_.join();
  if (failure_) return err(*failure_);
  if (!hasher_) return std::optional<MinisignHash>();
  return std::optional<MinisignHash>(hasher_->finish());
}

void ArchiveJoiner::join_blocks() {
  while (true) {
    Block block;
    {
      std::unique_lock lock(mutex_);
      work_.wait(lock, [this] { return stopped_ || ended_ || !full_.empty(); });
      if (stopped_ || full_.empty()) return;
      block = std::move(full_.front());
      full_.pop_front();
    }
    if (hasher_) hasher_->update(block);
    auto held = archive_.append(block);
    block.clear();
    {
      std::lock_guard lock(mutex_);
      if (held.ok()) {
        empty_.push_back(std::move(block));
      } else {
        failure_ = held.error();
        failed_.store(true, std::memory_order_release);
      }
    }
    freed_.notify_one();
    if (!held.ok()) return;
  }
}

}  // namespace vostrel::app_updater
