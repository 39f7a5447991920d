// A hash index over the keys of the grant tables, built once beside them: a lookup hashes the
// key once and reads a slot or two instead of walking the byte-ordered maps, whose order the
// generators and the tests keep relying on. One slot holds a key's allow grants and its deny
// grants together, so that the gate's lookup of both takes one hash and one probe.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "context/command_access_table.h"

namespace vostrel::context {

// The grant lists of one key; null where the table lacks the key.
struct IndexedGrants {
  const std::vector<CommandGrant>* allow = nullptr;
  const std::vector<CommandGrant>* deny = nullptr;
};

class GrantIndex {
 public:
  using Table = ByteOrderMap<std::vector<CommandGrant>>;

  GrantIndex() = default;
  // Refers to the tables' keys and grant lists, which must stay where they are: the tables are
  // not changed for as long as the index is used (moving a map keeps its nodes).
  GrantIndex(const Table& allow, const Table& deny);
  // An index of one table, found as the allow grants.
  explicit GrantIndex(const Table& table) : GrantIndex(table, Table{}) {}

  // The grants of `key` in both tables, each in its table's stored order.
  IndexedGrants lookup(std::string_view key) const noexcept;
  // The allow grants of `key`; null when the allow table lacks the key.
  const std::vector<CommandGrant>* find(std::string_view key) const noexcept {
    return lookup(key).allow;
  }

 private:
  struct Slot {
    std::string_view key;
    IndexedGrants grants;  // both null: an empty slot
    bool empty() const noexcept { return grants.allow == nullptr && grants.deny == nullptr; }
  };
  std::vector<Slot> slots_;  // a power of two in size, at most half full; none for no keys
  std::size_t mask_ = 0;
};

}  // namespace vostrel::context
