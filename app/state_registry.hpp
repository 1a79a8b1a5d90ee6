// Shared records of the application looked up by their type. The first record registered for
// a type stays; a later one is dropped. Safe from any thread.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <typeindex>

namespace ramifex::app {

class StateRegistry {
 public:
  // The record registered for T after this call: `record` when none was, else the earlier one.
  template <class T>
  std::shared_ptr<T> manage(std::shared_ptr<T> record) {
    std::lock_guard lock(mutex_);
    auto [at, inserted] = records_.try_emplace(std::type_index(typeid(T)), record);
    return inserted ? record : std::static_pointer_cast<T>(at->second);
  }

  // The record of type T, or nullptr when none is registered.
  template <class T>
  std::shared_ptr<T> find() const {
    std::lock_guard lock(mutex_);
    auto at = records_.find(std::type_index(typeid(T)));
    return at == records_.end() ? nullptr : std::static_pointer_cast<T>(at->second);
  }

 private:
  mutable std::mutex mutex_;
  std::map<std::type_index, std::shared_ptr<void>> records_;
};

}  // namespace ramifex::app
