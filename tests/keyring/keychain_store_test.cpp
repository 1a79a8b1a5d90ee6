// The Secret Service key store against a real gnome-keyring on a private session bus.
#include <string>

#include <gtest/gtest.h>

#include "core/hub/key_store.hpp"
#include "platform/keyring/keychain_store.hpp"

namespace ramifex::keyring {
namespace {

using Read = std::expected<std::optional<std::string>, std::string>;
// A read that worked and found nothing, as distinct from a read that failed, which holds an error
// string.
const Read kNoKey{std::nullopt};
Read key(std::string text) { return Read(std::move(text)); }

// Each test names its own service, so items of one never meet another's.
KeychainStore store_for_test() {
  // There is a current test only while one runs, so this must be called from a test's body.
  const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
  return KeychainStore(std::string("app.ramifex.test.") + test->name());
}

TEST(KeychainStore, SetGetReplaceAndDeleteTwice) {
  KeychainStore store = store_for_test();
  EXPECT_EQ(store.get("openai"), kNoKey);

  ASSERT_TRUE(store.set("openai", "sk-first"));
  EXPECT_EQ(store.get("openai"), key("sk-first"));
  EXPECT_EQ(store.get("anthropic"), kNoKey) << "accounts are kept apart";

  // Setting an account that already has a key must replace it, so that the next read gives the
  // second key.
  ASSERT_TRUE(store.set("openai", "sk-second"));
  EXPECT_EQ(store.get("openai"), key("sk-second"));

  EXPECT_TRUE(store.remove("openai"));
  EXPECT_EQ(store.get("openai"), kNoKey);
  EXPECT_TRUE(store.remove("openai")) << "deleting a key that is not there succeeds";
}

TEST(KeychainStore, ServicesAreKeptApart) {
  KeychainStore store = store_for_test();
  KeychainStore other("app.ramifex.test.other");
  ASSERT_TRUE(other.set("anthropic", "sk-other"));
  // The account name is the same in both stores, so the service alone keeps this read from finding
  // the other's key.
  EXPECT_EQ(store.get("anthropic"), kNoKey);
  ASSERT_TRUE(store.set("anthropic", "sk-mine"));
  EXPECT_EQ(other.get("anthropic"), key("sk-other"));
  EXPECT_TRUE(other.remove("anthropic"));
  EXPECT_EQ(store.get("anthropic"), key("sk-mine"));
}

TEST(KeychainStore, SecretThatIsNotUtf8FailsTheRead) {
  KeychainStore store = store_for_test();
  // The bytes 0xff and 0xfe never occur in UTF-8, so this secret cannot be read as text.
  const std::string bytes = "sk-\xff\xfe";
  SecretValue* value = secret_value_new(bytes.data(), static_cast<gssize>(bytes.size()), "text/plain");
  GError* error = nullptr;
  // Planted through libsecret directly, under the store's own schema, service and account, so that
  // get looks up this very item. The closing nullptr ends the attribute list.
  ASSERT_TRUE(secret_password_store_binary_sync(&store.schema(), SECRET_COLLECTION_DEFAULT, "planted", value,
                                                nullptr, &error, "service", store.bundle_id().c_str(), "account",
                                                "openrouter", nullptr));
  secret_value_unref(value);

  auto read = store.get("openrouter");
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error(), "Couldn't read the key from the keychain: Data is not UTF-8 encoded");
  // Removing needs no readable secret, and it takes the planted item out of the keyring.
  EXPECT_TRUE(store.remove("openrouter"));
}

}  // namespace
}  // namespace ramifex::keyring
