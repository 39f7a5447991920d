// Small value types shared by the configuration records: paths and named choices.
#pragma once

#include <array>
#include <compare>
#include <cstddef>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>

namespace vostrel::context {

// A file-system path as the platform keeps it: bytes that need not be UTF-8. Its JSON form is
// its text, which fails for bytes that are not UTF-8.
struct Path {
  std::string bytes;

  Path() = default;
  Path(const char* text) : bytes(text) {}             // NOLINT: implicit, for literals
  Path(std::string text) : bytes(std::move(text)) {}  // NOLINT: implicit
  friend auto operator<=>(const Path&, const Path&) = default;
};

namespace detail {
// Not constexpr: reaching it while a choice is built from a literal stops the compilation.
[[noreturn]] inline void unknown_choice_name() { std::abort(); }
}  // namespace detail

// One of a fixed list of names, written in the configuration by its name. `Names` provides
// `static constexpr std::array<std::string_view, N> kNames`. Built from a literal only, so a
// name outside the list is a compile-time error.
template <typename Names>
class Choice {
 public:
  consteval Choice(const char* name) : index_(index_of(name)) {}  // NOLINT: implicit

  constexpr std::string_view name() const { return Names::kNames[index_]; }
  friend constexpr bool operator==(const Choice&, const Choice&) = default;

 private:
  static consteval std::size_t index_of(std::string_view name) {
    for (std::size_t i = 0; i < Names::kNames.size(); ++i) {
      if (Names::kNames[i] == name) return i;
    }
    detail::unknown_choice_name();
  }

  std::size_t index_;
};

}  // namespace vostrel::context
