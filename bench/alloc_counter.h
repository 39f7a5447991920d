// Counts the program's heap allocations: linking this replaces the global operator new, so a
// benchmark can report how many allocations the measured code makes.
#pragma once

#include <cstdint>

namespace vostrel::bench {

// Allocations made through operator new since the program started.
std::uint64_t allocation_count() noexcept;

}  // namespace vostrel::bench
