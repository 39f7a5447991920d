// Trimming of characters with the Unicode White_Space property from UTF-8 text.
#pragma once

#include <string_view>

namespace vostrel::web {

// True for the code points with the White_Space property: U+0009..U+000D, U+0020, U+0085,
// U+00A0, U+1680, U+2000..U+200A, U+2028, U+2029, U+202F, U+205F, U+3000.
bool is_white_space(char32_t code_point);

// `text` without its leading and trailing White_Space characters; characters inside stay.
// Bytes that are not well-formed UTF-8 count as non-space and stop the trimming there.
std::string_view trim_white_space(std::string_view text);

}  // namespace vostrel::web
