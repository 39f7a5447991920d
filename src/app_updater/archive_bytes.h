// The bytes of a downloaded update archive, held in memory: in an anonymous in-memory file
// (memfd) where the kernel offers one, else in a heap vector. Chunks join it with write(), so
// the kernel copies them into its own pages and the receiving thread takes no page fault per
// fresh page of the archive; the install reads it through a read-only mapping made when it is
// first asked for. Nothing of it is ever written to disk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "base/result.h"

namespace vostrel::app_updater {

class ArchiveBytes {
 public:
  // An empty archive in a new in-memory file; in a heap vector when none can be made.
  static ArchiveBytes in_memory_file();
  // An archive already in a heap vector (what tests and callers that have the bytes give).
  ArchiveBytes(std::vector<std::uint8_t> bytes = {});  // NOLINT: implicit, the bytes move in
  ArchiveBytes(ArchiveBytes&& other) noexcept;
  ArchiveBytes& operator=(ArchiveBytes&& other) noexcept;
  ArchiveBytes(const ArchiveBytes&) = delete;
  ArchiveBytes& operator=(const ArchiveBytes&) = delete;
  ~ArchiveBytes();

  // Adds `chunk` at the end; the failure's text when the in-memory file takes it not whole.
  [[nodiscard]] Result<void> append(std::span<const std::uint8_t> chunk);
  // Room for `size` bytes in all, up front (the heap vector only; the file grows as it comes).
  void reserve(std::size_t size);
  std::size_t size() const { return size_; }
  // Whether the bytes are in an in-memory file: then read_at may run on another thread while
  // this one appends, and the pages do not count in the process's mapped memory until view().
  bool in_file() const { return fd_ >= 0; }
  // Copies up to `out.size()` bytes from `offset` into `out`; the count copied, 0 at the end or
  // when nothing could be read. In an in-memory file it reads only what the file holds, so
  // another thread may read there what an append has finished.
  std::size_t read_at(std::size_t offset, std::span<std::uint8_t> out) const;
  // The memory the bytes take: the file's resident pages, or the vector's capacity.
  std::uint64_t held_bytes() const;
  // All bytes so far, read-only. The in-memory file is mapped on the first call (and again
  // after an append); the view holds until the next append, move or destruction. The
  // failure's text when the mapping cannot be made.
  [[nodiscard]] Result<std::span<const std::uint8_t>> view();

 private:
  void unmap();
  void close_file();

  int fd_ = -1;
  std::size_t size_ = 0;
  const std::uint8_t* mapped_ = nullptr;
  std::size_t mapped_size_ = 0;
  std::vector<std::uint8_t> heap_;
};

}  // namespace vostrel::app_updater
