// The one line that a catch-all writes, so that what it stopped does not vanish unseen.
#pragma once

#include <cstdio>
#include <exception>

namespace vostrel::shell {

// Writes "vostrel: <where>: <what was caught>" to standard error. Only inside a catch block.
inline void report_caught(const char* where) noexcept {
  try {
    throw;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "vostrel: %s: %s\n", where, error.what());
  } catch (...) {
    std::fprintf(stderr, "vostrel: %s: an exception of unknown type\n", where);
  }
}

}  // namespace vostrel::shell
