/*
 * Runs check_api_key_provider against a hub built on fake peers, with a key store that can be
 * planted, held or made to fail and a server that gives scripted answers. The tests compare the
 * returned ApiKeyCheck with the hub's shared key_record and with what the fakes counted or
 * received. Between them they fix the order of sources: a recorded key or recorded absence comes
 * before the store, and a cached provider object is reused only while its key equals the recorded
 * one.
 */
#include "core/hub/api_key_check.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "tests/support/eventually.hpp"
#include "tests/support/hub_peers.hpp"

namespace ramifex::hub {
namespace {

using providers::ProviderState;
using testing::Gate;
using testing::HubPeers;
using testing::Script;

using testing::kRecordedNoKey;
using testing::recorded;
using testing::Recorded;

TEST(ApiKeyCheck, NoKeyStoredIsReadOnceThenRemembered) {
  HubPeers peers;
  auto hub = peers.make_hub();
  ApiKeyCheck first = check_api_key_provider(*hub, "anthropic");
  EXPECT_EQ(first.entry.status,
            providers::new_provider_status("anthropic", ProviderState::NoKey, "Add an API key to use Anthropic API.", {}));
  EXPECT_FALSE(first.entry.provider);
  EXPECT_FALSE(first.key);
  EXPECT_FALSE(first.object);
  EXPECT_EQ(recorded(*hub, "anthropic"), kRecordedNoKey);

  // The second check is answered from the recorded absence, so the store's read count stays at 1.
  // Without a key no request goes out.
  check_api_key_provider(*hub, "anthropic");
  EXPECT_EQ(peers.keys->gets(), 1u);
  EXPECT_TRUE(peers.server.requests().empty());
}

TEST(ApiKeyCheck, FailedReadIsShownAndReadAgainNextTime) {
  HubPeers peers;
  auto hub = peers.make_hub();
  peers.keys->fail_with("Keychain unavailable: no session bus.");
  ApiKeyCheck failed = check_api_key_provider(*hub, "openai");
  EXPECT_EQ(failed.entry.status.state, ProviderState::Error);
  EXPECT_EQ(failed.entry.status.detail, "Keychain unavailable: no session bus. Press Check again.");
  EXPECT_FALSE(failed.entry.provider);
  // A failed read leaves no record at all, which is different from kRecordedNoKey. That difference
  // is why the next check goes back to the store and the read count reaches 2.
  EXPECT_FALSE(recorded(*hub, "openai"));

  peers.keys->fail_with(std::nullopt);
  peers.keys->plant("openai", "sk-live");
  peers.answer_models("openai", Script::fixed(200, testing::model_list({"gpt-5"})));
  ApiKeyCheck read = check_api_key_provider(*hub, "openai");
  EXPECT_EQ(peers.keys->gets(), 2u);
  EXPECT_EQ(read.entry.status.state, ProviderState::Ready);
  EXPECT_EQ(read.key, "sk-live");
  EXPECT_EQ(recorded(*hub, "openai"), Recorded("sk-live"));
}

// A 401 or 403 condemns the key, so both the entry's provider and the object are empty. A 500 says
// nothing about the key, so the object stays usable although the state is Error.
TEST(ApiKeyCheck, RejectedKeyDropsTheObjectOtherFailuresKeepIt) {
  struct Case {
    int status;
    std::string detail;
    bool keeps_object;
  };
  const Case cases[] = {
      {401, "Anthropic API rejected the saved key. Replace it in Models & keys.", false},
      {403, "Anthropic API rejected the saved key. Replace it in Models & keys.", false},
      {500, "Couldn't load Anthropic API models: Anthropic error 500: overloaded. Press Check again.", true},
  };
  for (const Case& c : cases) {
    HubPeers peers;
    peers.keys->plant("anthropic", "sk-ant");
    // The body is the same for each status, so the table also shows that "overloaded" reaches the
    // detail for 500 but is replaced by fixed wording for 401 and 403.
    peers.answer_models("anthropic", Script::fixed(c.status, R"({"error":{"message":"overloaded"}})"));
    auto hub = peers.make_hub();
    ApiKeyCheck check = check_api_key_provider(*hub, "anthropic");
    EXPECT_EQ(check.entry.status.state, ProviderState::Error) << c.status;
    EXPECT_EQ(check.entry.status.detail, c.detail);
    EXPECT_TRUE(check.entry.status.models.empty());
    EXPECT_EQ(static_cast<bool>(check.entry.provider), c.keeps_object) << c.status;
    EXPECT_EQ(check.object.has_value(), c.keeps_object) << c.status;
    EXPECT_EQ(check.key, "sk-ant") << "the result carries the key in every case";
  }
}

TEST(ApiKeyCheck, CachedObjectServesOnlyItsOwnKey) {
  HubPeers peers;
  peers.answer_models("openai", Script::fixed(200, testing::model_list({"o3"})));
  auto hub = peers.make_hub();
  HttpProvider cached = new_http_provider(hub->config.base_urls, "openai", "sk-old");
  {
    // The block releases the state lock before the check, which needs the same state.
    auto state = hub->state.lock();
    state->key_record.emplace("openai", "sk-old");
    state->provider_cache.emplace("openai", CachedHttpProvider{cached, "sk-old"});
  }
  ApiKeyCheck same = check_api_key_provider(*hub, "openai");
  EXPECT_EQ(same.entry.provider, provider_object(cached));

  // Only the record changes here. The cache still pairs its object with sk-old, so the check has
  // to build a new one.
  hub->state.lock()->key_record.insert_or_assign("openai", "sk-new");
  ApiKeyCheck changed = check_api_key_provider(*hub, "openai");
  ASSERT_TRUE(changed.entry.provider);
  EXPECT_NE(changed.entry.provider, provider_object(cached));
  EXPECT_EQ(peers.server.requests().back().header("authorization"), "Bearer sk-new");
}

// The check is parked inside the store read while another key is recorded. The read then returns
// sk-stale, but the check must notice the newer record and use sk-saved.
TEST(ApiKeyCheck, KeyRecordedWhileTheStoreWasReadWins) {
  HubPeers peers;
  peers.keys->plant("openrouter", "sk-stale");
  auto entered = std::make_shared<Gate>();
  auto release = std::make_shared<Gate>();
  peers.keys->hold(entered, release);
  peers.answer_key(Script::fixed(200, "{}"));
  peers.answer_models("openrouter", Script::fixed(200, testing::model_list({"a/b"})));
  auto hub = peers.make_hub();

  std::optional<ApiKeyCheck> check;
  std::thread checking([&] { check = check_api_key_provider(*hub, "openrouter"); });
  ASSERT_TRUE(entered->wait_for(std::chrono::seconds(20)));
  // The temporary lock ends with this statement, so the record is in place and the state is free
  // before the held read is released.
  hub->state.lock()->key_record.insert_or_assign("openrouter", "sk-saved");
  release->open();
  checking.join();
  EXPECT_EQ(check->key, "sk-saved");
  EXPECT_EQ(recorded(*hub, "openrouter"), Recorded("sk-saved"));
  // The first request is the one that matters: sk-stale must not be sent even once.
  EXPECT_EQ(peers.server.requests().at(0).header("authorization"), "Bearer sk-saved");
}

}  // namespace
}  // namespace ramifex::hub
