// The UTS #46 IDNA mapping table, generated at build time (tools/gen_idna_table.py) from the
// table of the Unicode version the build names, so that hosts map by current data whatever
// Unicode version the system's ICU carries.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vostrel::web::url_detail {

enum class IdnaStatus : std::uint8_t { kValid, kIgnored, kMapped, kDeviation, kDisallowed };

// Code points first..last share a status; a mapped range maps each of them to the
// `mapping_length` code points at kIdnaMappings[mapping_begin].
struct IdnaRange {
  char32_t first, last;
  IdnaStatus status;
  std::uint32_t mapping_begin;
  std::uint8_t mapping_length;
};

// Code points first..last, assigned in Unicode major.minor (after 15.0, as far as the character
// database the build reads goes), with the properties the label checks read, for an ICU whose
// data predates them. `bidi` is a UCharDirection and
// `joining` a UJoiningType (unicode/uchar.h).
struct IdnaNewerCodePoints {
  char32_t first, last;
  std::uint8_t major, minor;
  std::uint8_t bidi, joining;
  bool mark, virama;
};

// In order, covering U+0000..U+10FFFF without gaps.
extern const IdnaRange kIdnaRanges[];
extern const std::size_t kIdnaRangeCount;
extern const char32_t kIdnaMappings[];
extern const std::size_t kIdnaMappingCount;
extern const char kIdnaUnicodeVersion[];
// In order, without overlaps.
extern const IdnaNewerCodePoints kIdnaNewerCodePoints[];
extern const std::size_t kIdnaNewerCount;

// The range that holds `c` (at most U+10FFFF).
const IdnaRange& idna_range_of(char32_t c);

// The properties of `c` when it was assigned after the Unicode version of the ICU in use, else
// null (ICU's own data then holds).
const IdnaNewerCodePoints* newer_than_icu(char32_t c);

}  // namespace vostrel::web::url_detail
