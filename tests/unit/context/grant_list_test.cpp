// The grants an admitted call carries: the first two held in place, more in a list of their
// own, in the order they were added whichever way they are held, copied and moved.
#include "context/grant_list.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace vostrel::context {
namespace {

// A grant told apart by its scope number; every grant made here has rules of its own.
CommandGrant grant(std::uint64_t number) {
  return CommandGrant{std::make_shared<const GrantRules>(), number};
}

std::vector<std::uint64_t> numbers(std::span<const CommandGrant> grants) {
  std::vector<std::uint64_t> out;
  for (const CommandGrant& g : grants) out.push_back(g.scope_number.value_or(0));
  return out;
}

GrantList list_of(std::size_t count) {
  GrantList list;
  for (std::size_t i = 1; i <= count; ++i) list.push_back(grant(i));
  return list;
}

std::vector<std::uint64_t> one_to(std::size_t count) {
  std::vector<std::uint64_t> out;
  for (std::size_t i = 1; i <= count; ++i) out.push_back(i);
  return out;
}

// Each size on either side of the two held in place.
TEST(GrantList, KeepsTheOrderAddedAtEverySize) {
  for (std::size_t count : {0u, 1u, 2u, 3u, 4u, 5u, 9u}) {
    SCOPED_TRACE(count);
    const GrantList list = list_of(count);
    EXPECT_EQ(list.size(), count);
    EXPECT_EQ(list.empty(), count == 0);
    EXPECT_EQ(numbers(list), one_to(count));
    EXPECT_EQ(static_cast<std::size_t>(list.end() - list.begin()), count);
    for (std::size_t i = 0; i < count; ++i) EXPECT_EQ(list[i].scope_number, i + 1);
  }
}

TEST(GrantList, CopiesShareTheRulesAndMovesLeaveNothingBehind) {
  for (std::size_t count : {0u, 1u, 2u, 3u, 5u}) {
    SCOPED_TRACE(count);
    GrantList original = list_of(count);
    const GrantList copy = original;
    EXPECT_EQ(numbers(copy), one_to(count));
    for (std::size_t i = 0; i < count; ++i) {
      EXPECT_EQ(copy[i].rules, original[i].rules);
      EXPECT_EQ(copy[i].rules.use_count(), 2);
    }

    GrantList moved = std::move(original);
    EXPECT_EQ(numbers(moved), one_to(count));
    EXPECT_TRUE(original.empty());  // NOLINT(bugprone-use-after-move): a moved list is empty
    EXPECT_EQ(original.begin(), original.end());

    GrantList assigned = list_of(4);
    assigned = std::move(moved);
    EXPECT_EQ(numbers(assigned), one_to(count));
    EXPECT_TRUE(moved.empty());  // NOLINT(bugprone-use-after-move)

    // A list moved from takes grants again, from the start.
    moved.push_back(grant(7));
    EXPECT_EQ(numbers(moved), std::vector<std::uint64_t>{7});
  }
}

}  // namespace
}  // namespace vostrel::context
