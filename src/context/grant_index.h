// A hash index over the keys of one grant table (allow or deny), built once beside the table:
// a lookup hashes the key and reads a slot or two instead of walking the byte-ordered map, whose
// order the generators and the tests keep relying on.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "context/command_access_table.h"

namespace vostrel::context {

class GrantIndex {
 public:
  GrantIndex() = default;
  // Refers to the table's keys and grant lists, which must stay where they are: the table is
  // not changed for as long as the index is used (moving the map keeps its nodes).
  explicit GrantIndex(const ByteOrderMap<std::vector<CommandGrant>>& table);

  // The grants of `key`, in the table's stored order; null when the key is missing.
  const std::vector<CommandGrant>* find(std::string_view key) const noexcept;

 private:
  struct Slot {
    std::string_view key;
    const std::vector<CommandGrant>* grants = nullptr;  // null: an empty slot
  };
  std::vector<Slot> slots_;  // a power of two in size, at most half full; none for no keys
  std::size_t mask_ = 0;
};

}  // namespace vostrel::context
