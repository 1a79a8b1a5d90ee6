/*
 * Keeps keys in a map behind one mutex. The get, set and remove calls first pass through a common
 * entry step that counts them, holds them on the gates if set and picks up the failure to report;
 * only then do they touch the map. Failed calls are therefore counted too.
 */
#include "tests/support/memory_key_store.hpp"

namespace ramifex::testing {

std::optional<std::string> MemoryKeyStore::enter(std::size_t& counter) {
  std::shared_ptr<Gate> entered;
  std::shared_ptr<Gate> release;
  {
    std::lock_guard lock(mutex_);
    ++counter;
    entered = entered_;
    // Copied so that the wait below runs without the mutex; the test can still use the store or
    // replace the gates meanwhile.
    release = release_;
  }
  if (release) {
    entered->open();
    // The result is ignored: after 60 seconds the call goes on even if the gate is still closed.
    release->wait_for(std::chrono::seconds(60));
  }
  // Read after the hold, so a fail_with made while the call was held decides its result.
  std::lock_guard lock(mutex_);
  return failure_;
}

std::expected<std::optional<std::string>, std::string> MemoryKeyStore::get(std::string_view account) {
  if (auto failure = enter(gets_)) return std::unexpected(*failure);
  return stored(account);
}

std::expected<void, std::string> MemoryKeyStore::set(std::string_view account, std::string_view key) {
  if (auto failure = enter(sets_)) return std::unexpected(*failure);
  std::lock_guard lock(mutex_);
  keys_.insert_or_assign(std::string(account), std::string(key));
  return {};
}

std::expected<void, std::string> MemoryKeyStore::remove(std::string_view account) {
  if (auto failure = enter(removes_)) return std::unexpected(*failure);
  std::lock_guard lock(mutex_);
  // Removing an account that has no key succeeds.
  if (auto found = keys_.find(account); found != keys_.end()) keys_.erase(found);
  return {};
}

void MemoryKeyStore::plant(std::string account, std::string key) {
  std::lock_guard lock(mutex_);
  keys_.insert_or_assign(std::move(account), std::move(key));
}

std::optional<std::string> MemoryKeyStore::stored(std::string_view account) const {
  std::lock_guard lock(mutex_);
  auto found = keys_.find(account);
  if (found == keys_.end()) return std::nullopt;
  return found->second;
}

void MemoryKeyStore::fail_with(std::optional<std::string> sentence) {
  std::lock_guard lock(mutex_);
  failure_ = std::move(sentence);
}

// Give both gates or neither, since enter opens entered whenever release is set.
void MemoryKeyStore::hold(std::shared_ptr<Gate> entered, std::shared_ptr<Gate> release) {
  std::lock_guard lock(mutex_);
  entered_ = std::move(entered);
  release_ = std::move(release);
}

std::size_t MemoryKeyStore::gets() const {
  std::lock_guard lock(mutex_);
  return gets_;
}

std::size_t MemoryKeyStore::sets() const {
  std::lock_guard lock(mutex_);
  return sets_;
}

std::size_t MemoryKeyStore::removes() const {
  std::lock_guard lock(mutex_);
  return removes_;
}

}  // namespace ramifex::testing
