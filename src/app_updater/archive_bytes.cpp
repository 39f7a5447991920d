/*
 * Holds the archive either in a memfd descriptor or, while fd_ is negative, in the heap vector,
 * and each method branches on fd_. File appends grow size_ and drop any mapping, which view()
 * remakes on demand in mapped_ and mapped_size_. Moves leave the source with fd_ at -1 and no
 * mapping, so each resource is released once.
 */
#include "app_updater/archive_bytes.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

namespace vostrel::app_updater {

ArchiveBytes ArchiveBytes::in_memory_file() {
  ArchiveBytes archive;
  // memfd_create answers -1 on failure, which leaves fd_ negative and every method on the heap
  // vector; MFD_CLOEXEC keeps the descriptor from programs started by exec.
  archive.fd_ = ::memfd_create("vostrel-update-archive", MFD_CLOEXEC);
  return archive;
}

ArchiveBytes::ArchiveBytes(std::vector<std::uint8_t> bytes)
    : size_(bytes.size()), heap_(std::move(bytes)) {}

ArchiveBytes::ArchiveBytes(ArchiveBytes&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      size_(std::exchange(other.size_, 0)),
      mapped_(std::exchange(other.mapped_, nullptr)),
      mapped_size_(std::exchange(other.mapped_size_, 0)),
      heap_(std::exchange(other.heap_, {})) {}

ArchiveBytes& ArchiveBytes::operator=(ArchiveBytes&& other) noexcept {
  if (this != &other) {
    // The target's own mapping and descriptor are released first, else overwriting them would leak
    // both.
    unmap();
    close_file();
    fd_ = std::exchange(other.fd_, -1);
    size_ = std::exchange(other.size_, 0);
    mapped_ = std::exchange(other.mapped_, nullptr);
    mapped_size_ = std::exchange(other.mapped_size_, 0);
    heap_ = std::exchange(other.heap_, {});
  }
  return *this;
}

ArchiveBytes::~ArchiveBytes() {
  unmap();
  close_file();
}

Result<void> ArchiveBytes::append(std::span<const std::uint8_t> chunk) {
  if (fd_ < 0) {
    heap_.insert(heap_.end(), chunk.begin(), chunk.end());
    size_ = heap_.size();
    return {};
  }
  // A mapping covers only the size it was made with, so it goes before the file grows; the next
  // view() maps the new size.
  unmap();
  while (!chunk.empty()) {
    const ssize_t written = ::write(fd_, chunk.data(), chunk.size());
    if (written < 0 && errno == EINTR) continue;
    // A write of zero bytes would never shorten the chunk, so it fails like an error; size_ counts
    // only what was written.
    if (written <= 0) {
      return err(std::string("the update archive cannot be held in memory: ") +
                 (written < 0 ? std::strerror(errno) : "nothing written"));
    }
    const auto count = static_cast<std::size_t>(written);
    size_ += count;
    chunk = chunk.subspan(count);
  }
  return {};
}

void ArchiveBytes::reserve(std::size_t size) {
  if (fd_ < 0) heap_.reserve(size);
}

std::size_t ArchiveBytes::read_at(std::size_t offset, std::span<std::uint8_t> out) const {
  if (fd_ < 0) {
    if (offset >= heap_.size()) return 0;
    const std::size_t count = std::min(out.size(), heap_.size() - offset);
    std::memcpy(out.data(), heap_.data() + offset, count);
    return count;
  }
  // The file's own offset and size are the appending thread's; pread touches neither.
  while (true) {
    const ssize_t read = ::pread(fd_, out.data(), out.size(), static_cast<off_t>(offset));
    if (read < 0 && errno == EINTR) continue;
    // An error gives 0, the same as the end; a short read is answered as is.
    return read < 0 ? 0 : static_cast<std::size_t>(read);
  }
}

std::uint64_t ArchiveBytes::held_bytes() const {
  if (fd_ < 0) return heap_.capacity();
  struct stat info {};
  if (::fstat(fd_, &info) != 0) return 0;
  // st_blocks counts 512-byte units, so this is the space allocated to the file, not its length.
  return static_cast<std::uint64_t>(info.st_blocks) * 512;
}

Result<std::span<const std::uint8_t>> ArchiveBytes::view() {
  if (fd_ < 0) return std::span<const std::uint8_t>(heap_);
  // mmap refuses a length of zero, so an empty file gives an empty span without a mapping.
  if (size_ == 0) return std::span<const std::uint8_t>();
  if (mapped_ == nullptr) {
    void* mapped = ::mmap(nullptr, size_, PROT_READ, MAP_SHARED | MAP_POPULATE, fd_, 0);
    if (mapped == MAP_FAILED) {
      return err(std::string("the update archive cannot be read: ") + std::strerror(errno));
    }
    mapped_ = static_cast<const std::uint8_t*>(mapped);
    mapped_size_ = size_;
  }
  return std::span<const std::uint8_t>(mapped_, mapped_size_);
}

void ArchiveBytes::unmap() {
  if (mapped_ != nullptr) {
    (void)::munmap(const_cast<std::uint8_t*>(mapped_), mapped_size_);
    mapped_ = nullptr;
    mapped_size_ = 0;
  }
}

void ArchiveBytes::close_file() {
  if (fd_ >= 0) {
    (void)::close(fd_);
    fd_ = -1;
  }
}

}  // namespace vostrel::app_updater
