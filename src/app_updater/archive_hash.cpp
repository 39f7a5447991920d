#include "app_updater/archive_hash.h"

#include <algorithm>
#include <string>
#include <vector>

namespace vostrel::app_updater {
namespace {

// How far the appends run ahead before the thread is woken, and the block it reads at once:
// large enough that a wake-up per chunk is avoided, small enough that the rest left to hash
// after the last chunk is a moment's work.
constexpr std::size_t kStep = std::size_t{256} << 10;

}  // namespace

ArchiveHashFollower::ArchiveHashFollower(const ArchiveBytes& archive) : archive_(archive) {
  if (archive_.in_file()) thread_ = std::thread([this] { follow(); });
}

ArchiveHashFollower::~ArchiveHashFollower() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard lock(mutex_);
    stopped_ = true;
  }
  more_.notify_one();
  thread_.join();
}

void ArchiveHashFollower::appended(std::span<const std::uint8_t> chunk) {
  if (!thread_.joinable()) {
    hasher_.update(chunk);
    return;
  }
  appended_ += chunk.size();
  if (appended_ - announced_ < kStep) return;
  {
    std::lock_guard lock(mutex_);
    readable_ = appended_;
  }
  announced_ = appended_;
  more_.notify_one();
}

Result<MinisignHash> ArchiveHashFollower::finish() {
  if (thread_.joinable()) {
    {
      std::lock_guard lock(mutex_);
      readable_ = appended_;
      ended_ = true;
    }
    more_.notify_one();
    thread_.join();
    if (failed_) return err("the update archive cannot be read back for its signature check");
  }
  return hasher_.finish();
}

void ArchiveHashFollower::follow() {
  std::vector<std::uint8_t> block(kStep);
  std::size_t hashed = 0;
  while (true) {
    std::size_t readable = 0;
    bool ended = false;
    {
      std::unique_lock lock(mutex_);
      more_.wait(lock, [&] { return stopped_ || ended_ || readable_ > hashed; });
      if (stopped_) return;
      readable = readable_;
      ended = ended_;
    }
    while (hashed < readable) {
      const std::size_t count =
          archive_.read_at(hashed, std::span(block).first(std::min(kStep, readable - hashed)));
      if (count == 0) {
        std::lock_guard lock(mutex_);
        failed_ = true;
        return;
      }
      hasher_.update(std::span(block).first(count));
      hashed += count;
    }
    if (ended) return;
  }
}

}  // namespace vostrel::app_updater
