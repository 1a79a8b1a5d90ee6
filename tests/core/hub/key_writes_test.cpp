/*
 * Tests saving and deleting API keys through store_api_key and delete_api_key. A write has to keep
 * four places in step: the key store, the hub's key record, the provider cache and the shown
 * entry. A caller reads key_generation before checking a key and passes it to the store call,
 * which refuses if a deletion has moved the generation on since. The remaining tests cover failing
 * writes, refused keys and readers that run during a slow write.
 */
#include "core/hub/key_writes.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "core/hub/api_key_check.hpp"
#include "tests/support/hub_peers.hpp"

namespace ramifex::hub {
namespace {

using namespace std::chrono_literals;
using providers::ProviderState;
using testing::Gate;
using testing::HubPeers;
using testing::recorded;
using testing::Recorded;

// What a key command has checked and hands to the hub: the object for the key and its entry.
struct CheckedKey {
  HttpProvider object;
  providers::HubEntry entry;
};

// Builds the result of a successful check without sending a request. The single model's reference
// is the id plus ":m", for example "anthropic:m", which later tests look up.
CheckedKey checked(Hub& hub, std::string_view id, const std::string& key) {
  HttpProvider object = new_http_provider(hub.config.base_urls, id, key);
  std::vector<providers::ModelInfo> models{{std::string(id) + ":m", "m", std::nullopt}};
  return CheckedKey{object, http_provider_entry(id, object, models)};
}

std::expected<void, std::string> store(Hub& hub, std::string_view id, const std::string& key,
                                       std::uint64_t generation) {
  CheckedKey made = checked(hub, id, key);
  return store_api_key(hub, id, key, generation, made.object, made.entry);
}

TEST(KeyWrites, StoreRecordsCachesAndShowsTheKey) {
  HubPeers peers;
  auto hub = peers.make_hub();
  ASSERT_TRUE(store(*hub, "openai", "sk-new", key_generation(*hub, "openai")));
  EXPECT_EQ(peers.keys->stored("openai"), "sk-new");
  EXPECT_EQ(recorded(*hub, "openai"), Recorded("sk-new"));
  providers::HubEntry entry = testing::hub_entry(*hub, "openai");
  EXPECT_EQ(entry.status.state, ProviderState::Ready);
  // The cache and the shown entry must hold the same provider object, not two objects made for the
  // same key.
  EXPECT_EQ(testing::cached_provider(*hub, "openai"), (testing::CachedProvider{"sk-new", entry.provider}));
}

TEST(KeyWrites, DeletionDuringTheCheckWins) {
  HubPeers peers;
  peers.keys->plant("anthropic", "sk-old");
  auto hub = peers.make_hub();
  // Read before the deletion, as a caller would at the start of its check. The deletion raises the
  // generation to seen + 1, so the store call below arrives with an outdated number.
  const std::uint64_t seen = key_generation(*hub, "anthropic");
  ASSERT_TRUE(delete_api_key(*hub, "anthropic"));
  EXPECT_EQ(key_generation(*hub, "anthropic"), seen + 1);

  auto stored = store(*hub, "anthropic", "sk-late", seen);
  EXPECT_EQ(stored, std::unexpected(std::string("The key was removed while it was being checked.")));
  // The outdated generation is noticed before the key store is touched, so the removed key is not
  // written even briefly.
  EXPECT_EQ(peers.keys->sets(), 0u);
  EXPECT_EQ(peers.keys->stored("anthropic"), std::nullopt);
  EXPECT_EQ(recorded(*hub, "anthropic"), testing::kRecordedNoKey);
  EXPECT_EQ(testing::hub_entry(*hub, "anthropic").status.state, ProviderState::NoKey);
}

TEST(KeyWrites, DeleteRecordsNoKey) {
  HubPeers peers;
  auto hub = peers.make_hub();
  // An untouched provider has generation 0, and storing does not advance it. The two deletions
  // below therefore end at 2.
  ASSERT_TRUE(store(*hub, "openrouter", "sk-or", 0));
  ASSERT_TRUE(delete_api_key(*hub, "openrouter"));
  EXPECT_EQ(peers.keys->stored("openrouter"), std::nullopt);
  EXPECT_EQ(recorded(*hub, "openrouter"), testing::kRecordedNoKey);
  EXPECT_FALSE(testing::cached_provider(*hub, "openrouter"));
  providers::HubEntry entry = testing::hub_entry(*hub, "openrouter");
  EXPECT_EQ(entry.status, providers::new_provider_status("openrouter", ProviderState::NoKey,
                                                         "Add an API key to use OpenRouter.", {}));
  EXPECT_FALSE(entry.provider);
  ASSERT_TRUE(delete_api_key(*hub, "openrouter")) << "a key that is not there counts as deleted";
  EXPECT_EQ(key_generation(*hub, "openrouter"), 2u);
}

TEST(KeyWrites, KeyStoreFailureChangesNothing) {
  HubPeers peers;
  auto hub = peers.make_hub();
  ASSERT_TRUE(store(*hub, "openai", "sk-first", 0));
  // Taken after the first successful store, so both failures are measured against a hub that
  // already holds sk-first.
  const auto before = provider_statuses(*hub);
  peers.keys->fail_with("Couldn't save the key to the keychain: locked");
  EXPECT_EQ(store(*hub, "openai", "sk-second", 0),
            std::unexpected(std::string("Couldn't save the key to the keychain: locked")));
  peers.keys->fail_with("Couldn't remove the key from the keychain: locked");
  EXPECT_EQ(delete_api_key(*hub, "openai"),
            std::unexpected(std::string("Couldn't remove the key from the keychain: locked")));
  EXPECT_EQ(provider_statuses(*hub), before);
  EXPECT_EQ(recorded(*hub, "openai"), Recorded("sk-first"));
  // A failed deletion must not advance the generation, or a key being checked at that moment would
  // be refused although nothing was removed.
  EXPECT_EQ(key_generation(*hub, "openai"), 0u);
  EXPECT_EQ(testing::cached_provider(*hub, "openai")->key, "sk-first");
}

TEST(KeyWrites, KeyThatCannotBeSentIsRefused) {
  HubPeers peers;
  auto hub = peers.make_hub();
  // A line break could start another header. The key with a NUL byte needs its length of 4 given,
  // because a plain literal would end at that byte. The last one holds the DEL control character.
  for (const std::string& key : {std::string("sk-\nX-Other: 1"), std::string("sk-\0", 4), std::string("sk-\x7f")}) {
    EXPECT_EQ(store(*hub, "openai", key, 0),
              std::unexpected(std::string("That key contains characters that can't be sent. Paste it again.")));
  }
  EXPECT_EQ(peers.keys->sets(), 0u);
  EXPECT_FALSE(recorded(*hub, "openai"));
}

// The write is parked inside the key store while the test thread reads. If the write kept the
// hub's state locked during that wait, the reads would block and the gate would never be opened.
TEST(KeyWrites, ReadersAnswerWhileAWriteWaitsOnTheKeyStore) {
  HubPeers peers;
  auto hub = peers.make_hub();
  auto entered = std::make_shared<Gate>();
  auto release = std::make_shared<Gate>();
  peers.keys->hold(entered, release);
  std::expected<void, std::string> stored;
  std::thread writing([&] { stored = store(*hub, "anthropic", "sk-held", 0); });
  ASSERT_TRUE(entered->wait_for(20s));

  EXPECT_EQ(provider_statuses(*hub).size(), 5u);
  // No check has run, so all five providers are unavailable and the key being written is not
  // visible yet.
  EXPECT_EQ(build_provider_registry(*hub).unavailable.size(), 5u);
  EXPECT_FALSE(hub_has_model(*hub, "anthropic:m"));
  EXPECT_EQ(default_model(*hub), "claude-code:opus");

  release->open();
  writing.join();
  ASSERT_TRUE(stored);
  EXPECT_TRUE(hub_has_model(*hub, "anthropic:m"));
}

}  // namespace
}  // namespace ramifex::hub
