#include "core/hub/key_store.hpp"

#include <fmt/format.h>

namespace ramifex::hub {

std::string keychain_unavailable_message(std::string_view reason) {
  return fmt::format("Keychain unavailable: {}", reason);
}

std::string keychain_read_failed_message(std::string_view reason) {
  return fmt::format("Couldn't read the key from the keychain: {}", reason);
}

std::string keychain_save_failed_message(std::string_view reason) {
  return fmt::format("Couldn't save the key to the keychain: {}", reason);
}

std::string keychain_remove_failed_message(std::string_view reason) {
  return fmt::format("Couldn't remove the key from the keychain: {}", reason);
}

}  // namespace ramifex::hub
