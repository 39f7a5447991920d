// The BLAKE2b-512 hash of an update archive, taken while its chunks arrive so that the
// pre-hashed signature check has only its Ed25519 steps left when the body ends. When the
// archive is in an in-memory file, a thread of its own reads behind the appends and hashes,
// so the hash's time overlaps the transfer instead of following it; otherwise each chunk is
// hashed as it is appended.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>
#include <thread>

#include "app_updater/archive_bytes.h"
#include "app_updater/signature.h"
#include "base/result.h"

namespace vostrel::app_updater {

class ArchiveHashFollower {
 public:
  // Follows `archive`, which must outlive it and grow only through appends announced here.
  explicit ArchiveHashFollower(const ArchiveBytes& archive);
  ArchiveHashFollower(const ArchiveHashFollower&) = delete;
  ArchiveHashFollower& operator=(const ArchiveHashFollower&) = delete;
  // Stops the thread without waiting for the rest of the hash.
  ~ArchiveHashFollower();

  // Called after `chunk` joined the archive, from the thread that appends.
  void appended(std::span<const std::uint8_t> chunk);
  // The hash of everything appended, once the thread has caught up; the follower is spent.
  // The failure's text when the archive could not be read back.
  [[nodiscard]] Result<MinisignHash> finish();

 private:
  void follow();

  const ArchiveBytes& archive_;
  MinisignHasher hasher_;
  std::size_t appended_ = 0;   // the appending thread's count
  std::size_t announced_ = 0;  // what it last told the thread
  std::mutex mutex_;
  std::condition_variable more_;
  std::size_t readable_ = 0;  // bytes the thread may hash
  bool ended_ = false;        // no more bytes will come
  bool stopped_ = false;      // the hash is not wanted any more
  bool failed_ = false;       // the thread could not read the archive back
  std::thread thread_;
};

}  // namespace vostrel::app_updater
