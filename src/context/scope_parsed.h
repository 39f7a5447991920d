// Parsed scope entries as an admitted command receives them.
#pragma once

#include <vector>

namespace vostrel::context {

// Allow and deny entries of one kind (for example OpenerScopeEntry), parsed from scope values.
// A kind provides `static Result<Entry> from_scope_value(const ScopeValue&)`.
template <typename Entry>
struct ParsedScope {
  std::vector<Entry> allow;
  std::vector<Entry> deny;
};

}  // namespace vostrel::context
