// Managed state: at most one value per type, placed by the builder, shared by every holder of
// the application handle for the application's life.
#pragma once

#include <memory>
#include <typeindex>
#include <unordered_map>
#include <utility>

namespace vostrel::shell {

class ManagedState {
 public:
  // Places `value`; answers false (and keeps the first) when a value of that type is present.
  template <typename T>
  bool manage(std::shared_ptr<T> value) {
    return values_.emplace(std::type_index(typeid(T)), std::move(value)).second;
  }
  // The value of type T, or null when none was placed.
  template <typename T>
  std::shared_ptr<T> get() const {
    auto it = values_.find(std::type_index(typeid(T)));
    return it == values_.end() ? nullptr : std::static_pointer_cast<T>(it->second);
  }

 private:
  std::unordered_map<std::type_index, std::shared_ptr<void>> values_;
};

}  // namespace vostrel::shell
