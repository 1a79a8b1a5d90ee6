#pragma once
// Where the API keys of the HTTP providers live: one secret per provider id in the desktop's
// secret store, never in a file. The core only sees this interface; the platform implements it.
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace ramifex::hub {

// The calls may wait on an unlock prompt for as long as the user takes: run them on the
// blocking pool, never on the GUI thread. Each failure is one sentence for the user.
class KeyStore {
 public:
  virtual ~KeyStore() = default;
  // No secret for the account is not an error: it gives no key.
  virtual std::expected<std::optional<std::string>, std::string> get(std::string_view account) = 0;
  // Creates the secret or replaces it.
  virtual std::expected<void, std::string> set(std::string_view account, std::string_view key) = 0;
  // Deleting an account that has no secret succeeds.
  virtual std::expected<void, std::string> remove(std::string_view account) = 0;
};

// The store's sentences around its layer's own description of a failure.
std::string keychain_unavailable_message(std::string_view reason);  // "Keychain unavailable: {}"
std::string keychain_read_failed_message(std::string_view reason);
std::string keychain_save_failed_message(std::string_view reason);
std::string keychain_remove_failed_message(std::string_view reason);

// The read failure's description when a stored secret is not UTF-8 text.
inline constexpr std::string_view kNotUtf8Reason = "Data is not UTF-8 encoded";

}  // namespace ramifex::hub
