// The provider and key commands over a real hub: the services on the loopback server, the
// agents as fake programs, and keys in memory.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "app/commands/provider_commands.hpp"
#include "app/hub_config.hpp"
#include "app/page_events.hpp"
#include "core/hub/key_writes.hpp"
#include "core/providers/header_value.hpp"
#include "tests/app/commands/command_harness.hpp"
#include "tests/support/eventually.hpp"
#include "tests/support/key_service_peers.hpp"

namespace ramifex::app::commands {
namespace {

using namespace std::chrono_literals;
using providers::ProviderState;
using testing::Answer;
using testing::CommandHarness;
using testing::provider_args;
using Recorded = std::optional<std::optional<std::string>>;

// Long enough for a check against the loopback service on a loaded machine under a sanitizer;
// only the stalled service's case waits it out.
constexpr auto kCheckLimit = 3s;
constexpr std::string_view kModels = R"({"data":[{"id":"claude-a","display_name":"A"}]})";

std::string key_args(std::string_view provider, std::string_view key) {
  return nlohmann::json{{"provider", provider}, {"key", key}}.dump();
}

class KeyCommands : public ::testing::Test {
 protected:
  KeyCommands() {
    app = std::make_unique<CommandHarness>(std::make_shared<HubOfApp>(hub), rt::make_watch(true).second);
    peers.models_answer("anthropic", 200, std::string(kModels));
  }

  Answer set(std::string_view provider, std::string_view key) { return app->call("api_key_set", key_args(provider, key)); }

  providers::ProviderStatus status_of(std::string_view id) {
    for (const auto& status : hub::provider_statuses(*hub)) {
      if (status.id == id) return status;
    }
    ADD_FAILURE() << "no entry " << id;
    return {};
  }

  std::vector<testing::ShellEntry> changes() { return app->shell->emitted(events::kProvidersChanged); }

  testing::KeyServicePeers peers{kCheckLimit};
  std::shared_ptr<hub::Hub> hub = peers.hub();
  std::unique_ptr<CommandHarness> app;
};

TEST_F(KeyCommands, RefusalsComeBeforeAnyRequestAndChangeNothing) {
  struct Case {
    std::string provider;
    std::string key;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"codex", "  ", "\"codex\" doesn't take an API key."},
      {"Anthropic", "sk-a", "\"Anthropic\" doesn't take an API key."},
      {"anthropic ", "sk-a", "\"anthropic \" doesn't take an API key."},
      {"anthropic", " \u00a0\n\u3000\t", std::string(kPasteAKeyFirst)},
      {"anthropic", "sk-a\x01z", std::string(providers::kKeyCannotBeSent)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(set(c.provider, c.key), Answer(std::unexpected(c.message))) << c.provider << " " << c.key;
  }
  EXPECT_EQ(peers.requests(), 0u);
  EXPECT_EQ(peers.keychain_sets(), 0u);
  EXPECT_TRUE(changes().empty());
}

TEST_F(KeyCommands, TheTrimmedKeyIsCheckedAndStored) {
  for (std::string_view typed : {"  sk-a  ", "sk-a\n", "\u00a0sk-a\u3000", "\r\nsk-a\u2028"}) {
    auto answer = set("anthropic", typed);
    ASSERT_TRUE(answer.has_value()) << answer.error();
    EXPECT_EQ(peers.last_anthropic_key(), "sk-a");
    EXPECT_EQ(peers.stored("anthropic"), "sk-a");
    EXPECT_TRUE(answer->at("notice").is_null());
  }
}

TEST_F(KeyCommands, ASavedKeyMakesTheProviderReadyAndTheEventCarriesTheAnswersList) {
  auto answer = set("anthropic", "sk-a");
  ASSERT_TRUE(answer.has_value()) << answer.error();
  EXPECT_TRUE(answer->at("notice").is_null());
  EXPECT_EQ(status_of("anthropic").state, ProviderState::Ready);
  auto sent = changes();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(nlohmann::json::parse(sent[0].text), answer->at("statuses"));
}

TEST_F(KeyCommands, ARejectedKeyLeavesTheEarlierKeyAndItsEntry) {
  ASSERT_TRUE(set("anthropic", "sk-old").has_value());
  const providers::ProviderStatus before = status_of("anthropic");
  for (int status : {401, 403}) {
    peers.models_answer("anthropic", status, R"({"error":{"message":"invalid x-api-key"}})");
    EXPECT_EQ(set("anthropic", "sk-new"), Answer(std::unexpected(std::string("Anthropic API rejected that key."))));
    EXPECT_EQ(peers.stored("anthropic"), "sk-old");
    EXPECT_EQ(testing::recorded_key(*hub, "anthropic"), Recorded("sk-old"));
    EXPECT_EQ(status_of("anthropic"), before);
  }
  EXPECT_EQ(changes().size(), 1u);
}

TEST_F(KeyCommands, AKeyThatCannotBeCheckedIsStoredWithTheNotice) {
  const std::vector<std::pair<std::string, std::function<void()>>> troubles = {
      {"500", [&] { peers.models_answer("anthropic", 500, R"({"error":{"message":"overloaded"}})"); }},
      {"stall", [&] { peers.models_never_answer("anthropic"); }},
      {"unreadable list", [&] { peers.models_answer("anthropic", 200, "not a list"); }},
  };
  const std::string prefix = "Saved, but couldn't reach Anthropic API to check it: ";
  for (const auto& [name, answer_with] : troubles) {
    answer_with();
    const std::size_t events_before = changes().size();
    auto answer = set("anthropic", "sk-" + name);
    ASSERT_TRUE(answer.has_value()) << name << ": " << answer.error();
    const std::string notice = answer->at("notice").get<std::string>();
    ASSERT_TRUE(notice.starts_with(prefix)) << notice;
    const std::string reason = notice.substr(prefix.size());
    // The detail ends its sentence once: "Couldn't load Anthropic API models: {}. Press Check again."
    EXPECT_FALSE(reason.empty());
    EXPECT_EQ(peers.stored("anthropic"), "sk-" + name);
    const providers::ProviderStatus status = status_of("anthropic");
    EXPECT_EQ(status.state, ProviderState::Error) << name;
    EXPECT_EQ(status.detail, providers::load_failure_detail("anthropic", reason));
    EXPECT_EQ(changes().size(), events_before + 1) << name;
  }
}

TEST_F(KeyCommands, AKeychainFailureIsAnsweredAndChangesNothing) {
  const providers::ProviderStatus before = status_of("anthropic");
  peers.keychain_fails_with("Keychain unavailable: the collection is locked");
  EXPECT_EQ(set("anthropic", "sk-a"),
            Answer(std::unexpected(std::string("Keychain unavailable: the collection is locked"))));
  EXPECT_EQ(status_of("anthropic"), before);
  EXPECT_EQ(testing::recorded_key(*hub, "anthropic"), Recorded());
  EXPECT_TRUE(changes().empty());
}

TEST_F(KeyCommands, TheKeyAppearsNowhereEvenWhenTheServiceRepeatsIt) {
  const std::string key = "sk-ant-secret-7f3a9c";
  peers.models_answer("anthropic", 500, fmt::format(R"({{"error":{{"message":"bad key {} given"}}}})", key));
  ::testing::internal::CaptureStderr();
  auto answer = set("anthropic", "  " + key + "\n");
  const auto deleted = app->call("api_key_delete", provider_args("anthropic"));
  const std::string err = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(answer.has_value()) << answer.error();
  ASSERT_TRUE(deleted.has_value());
  EXPECT_EQ(answer->dump().find(key), std::string::npos) << answer->dump();
  EXPECT_NE(answer->at("notice").get<std::string>().find("[key]"), std::string::npos);
  EXPECT_EQ(err.find(key), std::string::npos);
  for (const auto& entry : app->shell->log()) EXPECT_EQ(entry.text.find(key), std::string::npos) << entry.text;
  EXPECT_EQ(deleted->dump().find(key), std::string::npos);
}

TEST_F(KeyCommands, ADeleteDuringTheCheckWins) {
  peers.hold_models("anthropic", std::string(kModels));
  const auto setting = app->start("api_key_set", key_args("anthropic", "sk-a"));
  ASSERT_TRUE(peers.wait_models_asked());
  auto deleted = app->call("api_key_delete", provider_args("anthropic"));
  ASSERT_TRUE(deleted.has_value()) << deleted.error();
  peers.release_models();
  EXPECT_EQ(app->wait(setting), Answer(std::unexpected(std::string(hub::kKeyRemovedMeanwhile))));
  EXPECT_EQ(peers.stored("anthropic"), std::nullopt);
  EXPECT_EQ(status_of("anthropic").state, ProviderState::NoKey);
}

TEST_F(KeyCommands, TwoSetsRunOneAfterTheOtherAndTheLaterKeyWins) {
  peers.hold_models("anthropic", std::string(kModels));
  const auto first = app->start("api_key_set", key_args("anthropic", "sk-first"));
  ASSERT_TRUE(peers.wait_models_asked());
  const auto second = app->start("api_key_set", key_args("anthropic", "sk-second"));
  testing::pause_briefly();
  EXPECT_EQ(peers.requests(), 1u);  // the second waits for the first's lock
  EXPECT_EQ(app->answers_for(second), 0u);
  peers.release_models();
  ASSERT_TRUE(app->wait(first).has_value());
  ASSERT_TRUE(app->wait(second).has_value());
  EXPECT_EQ(peers.stored("anthropic"), "sk-second");
  EXPECT_EQ(testing::recorded_key(*hub, "anthropic"), Recorded("sk-second"));
}

TEST_F(KeyCommands, ADeleteDuringARefreshLeavesNoKey) {
  peers.plant("anthropic", "sk-a");
  peers.hold_models("anthropic", std::string(kModels));
  const auto refreshing = app->start("providers_refresh");
  ASSERT_TRUE(peers.wait_models_asked());
  ASSERT_TRUE(app->call("api_key_delete", provider_args("anthropic")).has_value());
  peers.release_models();
  auto refreshed = app->wait(refreshing);
  ASSERT_TRUE(refreshed.has_value()) << refreshed.error();
  EXPECT_EQ(status_of("anthropic").state, ProviderState::NoKey);
  EXPECT_EQ(peers.stored("anthropic"), std::nullopt);
}

TEST_F(KeyCommands, DeletingAnAbsentKeyLeavesNoKeyAndSaysSo) {
  auto answer = app->call("api_key_delete", provider_args("openrouter"));
  ASSERT_TRUE(answer.has_value()) << answer.error();
  const providers::ProviderStatus status = status_of("openrouter");
  EXPECT_EQ(status.state, ProviderState::NoKey);
  EXPECT_EQ(status.detail, "Add an API key to use OpenRouter.");
  auto sent = changes();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(nlohmann::json::parse(sent[0].text), *answer);
}

TEST_F(KeyCommands, DeleteRefusesOtherProvidersAndKeychainFailures) {
  EXPECT_EQ(app->call("api_key_delete", provider_args("claude-code")),
            Answer(std::unexpected(std::string("\"claude-code\" doesn't take an API key."))));
  peers.plant("openai", "sk-o");
  const providers::ProviderStatus before = status_of("openai");
  peers.keychain_fails_with("Keychain unavailable: no service");
  EXPECT_EQ(app->call("api_key_delete", provider_args("openai")),
            Answer(std::unexpected(std::string("Keychain unavailable: no service"))));
  EXPECT_EQ(status_of("openai"), before);
  EXPECT_EQ(peers.stored("openai"), "sk-o");
}

TEST_F(KeyCommands, RefreshEmitsTheListItAnswersAndStatusEmitsNothing) {
  auto listed = app->call("providers_status");
  ASSERT_TRUE(listed.has_value());
  EXPECT_TRUE(changes().empty());
  auto refreshed = app->call("providers_refresh");
  ASSERT_TRUE(refreshed.has_value()) << refreshed.error();
  auto sent = changes();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(nlohmann::json::parse(sent[0].text), *refreshed);
  EXPECT_EQ(refreshed->size(), listed->size());
}

TEST(ApiKeyResultJson, StatusesComeBeforeTheNotice) {
  EXPECT_EQ(api_key_result_json("[]", std::nullopt), R"({"statuses":[],"notice":null})");
  EXPECT_EQ(api_key_result_json(R"([{"id":"a"}])", "Saved, but \"x\""),
            R"({"statuses":[{"id":"a"}],"notice":"Saved, but \"x\""})");
}

// The first check's signal, live: calls wait for it.
class FirstCheck : public ::testing::Test {
 protected:
  FirstCheck() {
    auto [sender, receiver] = rt::make_watch(false);
    checked.emplace(std::move(sender));
    fake->statuses = {providers::new_provider_status("anthropic", ProviderState::NoKey, "Add an API key to use Anthropic API.", {})};
    app = std::make_unique<CommandHarness>(fake, std::move(receiver));
  }

  std::shared_ptr<testing::FakeHub> fake = std::make_shared<testing::FakeHub>();
  std::optional<rt::WatchSender<bool>> checked;
  std::unique_ptr<CommandHarness> app;
};

TEST_F(FirstCheck, EarlyCallsAllAnswerWhenTheCheckEndsAndOthersAnswerMeanwhile) {
  std::vector<std::uint64_t> waiting;
  for (int i = 0; i < 64; ++i) waiting.push_back(app->start("providers_checked"));
  EXPECT_TRUE(app->call("settings_get").has_value());
  for (auto id : waiting) EXPECT_EQ(app->answers_for(id), 0u);
  checked->send(true);
  for (auto id : waiting) {
    auto answer = app->wait(id);
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->at(0).at("id"), "anthropic");
  }
  EXPECT_TRUE(app->call("providers_checked").has_value());  // at once, after
}

TEST_F(FirstCheck, ASenderGoneWithoutTheCheckEndsTheWait) {
  const auto waiting = app->start("providers_checked");
  checked.reset();
  EXPECT_TRUE(app->wait(waiting).has_value());
}

}  // namespace
}  // namespace ramifex::app::commands
