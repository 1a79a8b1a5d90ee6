#pragma once
// The key store over the desktop's Secret Service (GNOME Keyring, KWallet) through libsecret:
// one item per provider in the default collection, found by the attributes "service" (the
// bundle identifier) and "account" (the provider id). Without a session bus or a Secret
// Service the store says it is unavailable; there is no plaintext fallback.
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <libsecret/secret.h>

#include "core/hub/key_store.hpp"

namespace ramifex::keyring {

class KeychainStore final : public hub::KeyStore {
 public:
  // The bundle identifier names the items' service and their schema.
  explicit KeychainStore(std::string bundle_id);
  KeychainStore(const KeychainStore&) = delete;
  KeychainStore& operator=(const KeychainStore&) = delete;

  // Every call blocks on D-Bus and may wait on an unlock prompt.
  std::expected<std::optional<std::string>, std::string> get(std::string_view account) override;
  std::expected<void, std::string> set(std::string_view account, std::string_view key) override;
  std::expected<void, std::string> remove(std::string_view account) override;

  // The schema the items are stored with (for tests that plant an item of their own).
  const SecretSchema& schema() const { return schema_; }
  const std::string& bundle_id() const { return bundle_id_; }

 private:
  const std::string bundle_id_;
  SecretSchema schema_;
};

// "Ramifex API key ({provider label})": what a keyring manager shows for the item.
std::string key_item_label(std::string_view account);

}  // namespace ramifex::keyring
