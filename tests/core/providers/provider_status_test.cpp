#include <fmt/format.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/providers/provider_status.hpp"

namespace ramifex::providers {
namespace {

TEST(ProviderTable, ListsTheProvidersInOrder) {
  std::vector<std::string> rows;
  for (const ProviderDescriptor& row : provider_table()) {
    rows.push_back(fmt::format("{}|{}|{}", row.id, row.label, provider_kind_name(row.kind)));
  }
  EXPECT_EQ(rows, (std::vector<std::string>{"claude-code|Claude Code|cli", "codex|Codex|cli",
                                            "anthropic|Anthropic API|apiKey", "openai|OpenAI API|apiKey",
                                            "openrouter|OpenRouter|apiKey", "echo|Echo (debug)|debug"}));
}

TEST(ProviderTable, LabelsById) {
  EXPECT_EQ(provider_label("openai"), "OpenAI API");
  EXPECT_EQ(provider_label("nope"), "");
  EXPECT_EQ(provider_label(""), "");
}

TEST(ProviderStatus, RetryDetailEndsWithOneFullStop) {
  EXPECT_EQ(retry_detail("No answer"), "No answer. Press Check again.");
  EXPECT_EQ(retry_detail("No answer..."), "No answer. Press Check again.");
  EXPECT_EQ(retry_detail("Anthropic error 500: Overloaded."), "Anthropic error 500: Overloaded. Press Check again.");
  EXPECT_EQ(load_failure_detail("openrouter", "OpenRouter error 500: down."),
            "Couldn't load OpenRouter models: OpenRouter error 500: down. Press Check again.");
  EXPECT_EQ(load_failure_detail("codex", "no answer after 20 seconds"),
            "Couldn't load Codex models: no answer after 20 seconds. Press Check again.");
}

TEST(ProviderStatus, SerialisesInDeclaredOrder) {
  ProviderStatus ready = new_provider_status(
      "anthropic", ProviderState::Ready, "",
      {ModelInfo{"anthropic:claude-opus-4-6", "Claude \"Opus\"", 200000}, ModelInfo{"anthropic:x", "x", std::nullopt}});
  ProviderStatus waiting = new_provider_status("claude-code", ProviderState::NotInstalled, "Not found.", {});
  EXPECT_EQ(provider_statuses_json({ready, waiting}),
            R"([{"id":"anthropic","label":"Anthropic API","kind":"apiKey","state":"ready","detail":"",)"
            R"("models":[{"modelRef":"anthropic:claude-opus-4-6","label":"Claude \"Opus\"","contextTokens":200000},)"
            R"({"modelRef":"anthropic:x","label":"x","contextTokens":null}]},)"
            R"({"id":"claude-code","label":"Claude Code","kind":"cli","state":"notInstalled","detail":"Not found.","models":[]}])");
  EXPECT_EQ(provider_statuses_json({}), "[]");
}

TEST(ProviderStatus, StateNames) {
  EXPECT_EQ(provider_state_name(ProviderState::Ready), "ready");
  EXPECT_EQ(provider_state_name(ProviderState::NotInstalled), "notInstalled");
  EXPECT_EQ(provider_state_name(ProviderState::SignedOut), "signedOut");
  EXPECT_EQ(provider_state_name(ProviderState::NoKey), "noKey");
  EXPECT_EQ(provider_state_name(ProviderState::Error), "error");
}

class IdleProvider final : public engine::Provider {
 public:
  bool counts_usage() const override { return false; }
  engine::ReplyBody start_reply(engine::TurnRequest, engine::ReplySender, rt::CancelToken) override {
    return [] {};
  }
};

TEST(ProviderStatus, CloningLeavesTheProviderObjectsBehind) {
  auto object = std::make_shared<IdleProvider>();
  std::vector<HubEntry> entries = {
      {new_provider_status("openai", ProviderState::Ready, "", {}), object},
      {new_provider_status("codex", ProviderState::SignedOut, "Sign in.", {}), nullptr}};
  long before = object.use_count();
  std::vector<ProviderStatus> statuses = clone_provider_statuses(entries);
  EXPECT_EQ(object.use_count(), before);
  ASSERT_EQ(statuses.size(), 2u);
  EXPECT_EQ(statuses[0], entries[0].status);
  EXPECT_EQ(statuses[1].detail, "Sign in.");
}

}  // namespace
}  // namespace ramifex::providers
