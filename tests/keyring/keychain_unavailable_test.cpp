// The key store without a Secret Service to talk to: the session bus points nowhere.
#include <cstdlib>

#include <gtest/gtest.h>

#include "platform/keyring/keychain_store.hpp"

namespace ramifex::keyring {
namespace {

TEST(KeychainStoreUnavailable, EveryCallSaysTheKeychainIsUnavailable) {
  // Before GLib reaches any bus: it keeps the first one for the life of the process.
  ASSERT_EQ(::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/ramifex-test-bus", 1), 0);
  KeychainStore store("app.ramifex.test.unavailable");

  auto read = store.get("openai");
  ASSERT_FALSE(read);
  EXPECT_TRUE(read.error().starts_with("Keychain unavailable: ")) << read.error();
  EXPECT_GT(read.error().size(), std::string_view("Keychain unavailable: ").size());

  auto saved = store.set("openai", "sk-test");
  ASSERT_FALSE(saved);
  EXPECT_TRUE(saved.error().starts_with("Keychain unavailable: ")) << saved.error();

  auto removed = store.remove("openai");
  ASSERT_FALSE(removed);
  EXPECT_TRUE(removed.error().starts_with("Keychain unavailable: ")) << removed.error();
}

}  // namespace
}  // namespace ramifex::keyring
