#pragma once
// A key store in memory for tests of the hub: it counts its calls, fails on demand with a
// given sentence, and can hold every call on a gate until the test opens it.
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "core/hub/key_store.hpp"
#include "tests/support/loopback_http_server.hpp"

namespace ramifex::testing {

class MemoryKeyStore final : public hub::KeyStore {
 public:
  std::expected<std::optional<std::string>, std::string> get(std::string_view account) override;
  std::expected<void, std::string> set(std::string_view account, std::string_view key) override;
  std::expected<void, std::string> remove(std::string_view account) override;

  // Stores a key without counting a call.
  void plant(std::string account, std::string key);
  std::optional<std::string> stored(std::string_view account) const;

  // Every call fails with this sentence until cleared with none.
  void fail_with(std::optional<std::string> sentence);
  // Every call opens `entered`, then waits until `release` is opened; none stops holding.
  void hold(std::shared_ptr<Gate> entered, std::shared_ptr<Gate> release);

  std::size_t gets() const;
  std::size_t sets() const;
  std::size_t removes() const;

 private:
  // Counts the call, holds it when asked; the failure to give, if any.
  std::optional<std::string> enter(std::size_t& counter);

  mutable std::mutex mutex_;
  std::map<std::string, std::string, std::less<>> keys_;
  std::optional<std::string> failure_;
  std::shared_ptr<Gate> entered_;
  std::shared_ptr<Gate> release_;
  std::size_t gets_ = 0;
  std::size_t sets_ = 0;
  std::size_t removes_ = 0;
};

}  // namespace ramifex::testing
