/*
 * Keeps one secret per account in the Secret Service through blocking libsecret calls. get, set
 * and remove take the same steps: reach_service first, then one call that matches on the schema
 * and the service and account attributes, then failure_text to turn a GError into the user's
 * message. The raw error pointer goes into OwnedError right after each call, so every return path
 * frees it.
 */
#include "platform/keyring/keychain_store.hpp"

#include <memory>

#include <fmt/format.h>
#include <gio/gio.h>

#include "core/providers/provider_status.hpp"
#include "core/text/utf8.hpp"

namespace ramifex::keyring {
namespace {

constexpr const char* kServiceAttribute = "service";
constexpr const char* kAccountAttribute = "account";
constexpr const char* kContentType = "text/plain";

struct ErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};
using OwnedError = std::unique_ptr<GError, ErrorFree>;

std::string error_text(const GError* error) { return error != nullptr ? error->message : "unknown error"; }

// No bus, or nobody on it answering for the Secret Service.
bool service_missing(const GError* error) {
  return g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
         g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER);
}

// The Secret Service itself: "Keychain unavailable: {}" when there is none to talk to.
std::expected<void, std::string> reach_service() {
  GError* raw = nullptr;
  // Only a probe: the reference is dropped at once, and the later calls find the service
  // themselves.
  SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &raw);
  OwnedError error(raw);
  if (service == nullptr) return std::unexpected(hub::keychain_unavailable_message(error_text(error.get())));
  g_object_unref(service);
  return {};
}

// A failed call's text: unavailable when the service went missing, else the operation's own.
template <class Message>
std::string failure_text(const GError* error, Message message) {
  // The service can still vanish between the probe and the operation, so that case is told apart
  // here too.
  if (service_missing(error)) return hub::keychain_unavailable_message(error_text(error));
  return message(error_text(error));
}

}  // namespace

std::string key_item_label(std::string_view account) {
  // An account without a provider label is shown by its own id.
  std::string_view label = providers::provider_label(account);
  return fmt::format("Ramifex API key ({})", label.empty() ? account : label);
}

// schema_.name points into bundle_id_, which therefore has to be declared before schema_, stay
// unchanged and never move; the const member and the deleted copies keep that so.
KeychainStore::KeychainStore(std::string bundle_id) : bundle_id_(std::move(bundle_id)), schema_{} {
  schema_.name = bundle_id_.c_str();
  schema_.flags = SECRET_SCHEMA_NONE;
  schema_.attributes[0] = {kServiceAttribute, SECRET_SCHEMA_ATTRIBUTE_STRING};
  schema_.attributes[1] = {kAccountAttribute, SECRET_SCHEMA_ATTRIBUTE_STRING};
  // The null name ends the attribute list for libsecret.
  schema_.attributes[2] = {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING};
}

// Three outcomes: the key, nothing when no item matches, or an error text.
std::expected<std::optional<std::string>, std::string> KeychainStore::get(std::string_view account) {
  if (auto reached = reach_service(); !reached) return std::unexpected(reached.error());
  // libsecret needs a NUL-terminated string, which a string_view does not promise.
  const std::string name(account);
  GError* raw = nullptr;
  // The binary lookup, because the text one hands back a stored secret that is not UTF-8
  // without a word.
  SecretValue* value = secret_password_lookup_binary_sync(&schema_, nullptr, &raw, kServiceAttribute,
                                                          bundle_id_.c_str(), kAccountAttribute, name.c_str(),
                                                          nullptr);
  OwnedError error(raw);
  // Tested before the value, because a null value means either a failure or no such item, and only
  // the error tells them apart.
  if (error) return std::unexpected(failure_text(error.get(), hub::keychain_read_failed_message));
  if (value == nullptr) return std::nullopt;
  gsize length = 0;
  const gchar* bytes = secret_value_get(value, &length);
  // Copied by length, so a NUL inside the secret survives, and before the unref, which may free
  // the bytes.
  std::string key(bytes, length);
  secret_value_unref(value);
  if (!text::is_valid_utf8(key)) return std::unexpected(hub::keychain_read_failed_message(hub::kNotUtf8Reason));
  return key;
}

std::expected<void, std::string> KeychainStore::set(std::string_view account, std::string_view key) {
  if (auto reached = reach_service(); !reached) return reached;
  const std::string name(account);
  const std::string label = key_item_label(account);
  // The size is passed explicitly because key need not be NUL-terminated.
  SecretValue* value = secret_value_new(key.data(), static_cast<gssize>(key.size()), kContentType);
  GError* raw = nullptr;
  // Storing an item with the same attributes replaces its secret.
  const gboolean stored = secret_password_store_binary_sync(
      &schema_, SECRET_COLLECTION_DEFAULT, label.c_str(), value, nullptr, &raw, kServiceAttribute,
      bundle_id_.c_str(), kAccountAttribute, name.c_str(), nullptr);
  // Released before the result is looked at, so success and failure both give up this reference.
  secret_value_unref(value);
  OwnedError error(raw);
  if (!stored) return std::unexpected(failure_text(error.get(), hub::keychain_save_failed_message));
  return {};
}

std::expected<void, std::string> KeychainStore::remove(std::string_view account) {
  if (auto reached = reach_service(); !reached) return reached;
  const std::string name(account);
  GError* raw = nullptr;
  // False without an error means there was nothing to remove: that counts as removed.
  secret_password_clear_sync(&schema_, nullptr, &raw, kServiceAttribute, bundle_id_.c_str(), kAccountAttribute,
                             name.c_str(), nullptr);
  OwnedError error(raw);
  // Only the error decides, so removing an account that has no item succeeds and a repeated
  // removal is harmless.
  if (error) return std::unexpected(failure_text(error.get(), hub::keychain_remove_failed_message));
  return {};
}

}  // namespace ramifex::keyring
