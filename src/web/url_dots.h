// Dot segments of a URL path: "." and "..", either dot possibly written "%2e" in either case.
#pragma once

#include <string_view>

namespace vostrel::web::url_detail {

// Whether `a` equals the lower-case ASCII text `lower`, ignoring ASCII case in `a`.
constexpr bool equals_ascii_lower(std::string_view a, std::string_view lower) {
  if (a.size() != lower.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const char c = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] - 'A' + 'a') : a[i];
    if (c != lower[i]) return false;
  }
  return true;
}

constexpr bool is_single_dot(std::string_view s) {
  return s == "." || equals_ascii_lower(s, "%2e");
}

constexpr bool is_double_dot(std::string_view s) {
  return s == ".." || equals_ascii_lower(s, ".%2e") || equals_ascii_lower(s, "%2e.") ||
         equals_ascii_lower(s, "%2e%2e");
}

}  // namespace vostrel::web::url_detail
