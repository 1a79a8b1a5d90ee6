/*
 * Pins the rules that providers and the engine share. `resolve_model` turns a "provider:model"
 * reference into a provider and a model name, or into the message shown to the user. A
 * `StreamEvent` says whether it ends a reply, and the reply channel makes a sender wait once 64
 * events lie unread. The last tests fix the exact text a turn is rendered to, including the file
 * name taken from a context label.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/engine/provider.hpp"
#include "core/model/transcript.hpp"

namespace ramifex::engine {
namespace {

using model::Turn;

class IdleProvider final : public Provider {
 public:
  bool counts_usage() const override { return true; }
  ReplyBody start_reply(TurnRequest, ReplySender, rt::CancelToken) override { return [] {}; }
};

// A reference splits at its first colon, so "openrouter:openai/gpt-5:free" asks openrouter for
// "openai/gpt-5:free". An empty model part is a format error, while an empty provider part such as
// ":opus" passes the format check and fails as an unknown provider. Nothing is trimmed, so a
// leading space becomes part of the provider name.
TEST(ResolveModel, FindsProvidersAndWordsFailures) {
  auto claude = std::make_shared<IdleProvider>();
  auto openrouter = std::make_shared<IdleProvider>();
  ProviderRegistry registry;
  registry.providers = {{"claude-code", claude}, {"openrouter", openrouter}};
  // "claude-code" stands in both maps on purpose: only then does the first case show which map
  // wins.
  registry.unavailable = {{"claude-code", "Sign in to Claude Code."}, {"codex", "Codex is not installed."}};

  struct Case {
    std::string reference;
    std::shared_ptr<Provider> provider;
    std::string model_or_message;
  };
  const std::vector<Case> cases = {
      {"claude-code:opus", nullptr, "Sign in to Claude Code."},  // unavailable is looked at first
      {"codex:gpt-5", nullptr, "Codex is not installed."},
      {"openrouter:openai/gpt-5:free", openrouter, "openai/gpt-5:free"},
      {"openrouter:", nullptr, "Invalid model \"openrouter:\": expected \"provider:model\""},
      {"opus", nullptr, "Invalid model \"opus\": expected \"provider:model\""},
      {"", nullptr, "Invalid model \"\": expected \"provider:model\""},
      {":opus", nullptr, "Unknown provider \"\" in model \":opus\""},
      {"mystery:m", nullptr, "Unknown provider \"mystery\" in model \"mystery:m\""},
      {" openrouter:m", nullptr, "Unknown provider \" openrouter\" in model \" openrouter:m\""},
  };
  for (const Case& c : cases) {
    auto resolved = resolve_model(registry, c.reference);
    // A null provider in a case means that failure is expected, and the last field then holds the
    // error message instead of the model.
    if (c.provider) {
      ASSERT_TRUE(resolved.has_value()) << c.reference;
      EXPECT_EQ(resolved->provider, c.provider) << c.reference;
      EXPECT_EQ(resolved->model, c.model_or_message) << c.reference;
    } else {
      ASSERT_FALSE(resolved.has_value()) << c.reference;
      EXPECT_EQ(resolved.error(), c.model_or_message) << c.reference;
    }
  }
}

TEST(StreamEvent, FinishingKinds) {
  EXPECT_TRUE(StreamEvent{StreamEvent::Done{}}.finishes());
  EXPECT_TRUE(StreamEvent{StreamEvent::Cancelled{}}.finishes());
  EXPECT_TRUE(StreamEvent{StreamEvent::Error{"x"}}.finishes());
  EXPECT_FALSE(StreamEvent{StreamEvent::Delta{"x"}}.finishes());
  EXPECT_FALSE(StreamEvent{StreamEvent::Reset{}}.finishes());
  EXPECT_FALSE(StreamEvent{StreamEvent::Activity{"x"}}.finishes());
}

TEST(ReplyChannel, The65thSendWaitsForTheEngineToRead) {
  auto channel = make_reply_channel();
  for (int i = 0; i < 64; ++i) ASSERT_TRUE(channel.sender.send(StreamEvent{StreamEvent::Delta{"x"}}));
  // Cancelled beforehand, so a send that would have to wait for room gives up at once and returns
  // false instead of blocking the test.
  rt::CancelToken give_up;
  give_up.cancel();
  EXPECT_FALSE(channel.sender.send(StreamEvent{StreamEvent::Delta{"full"}}, give_up));
  ASSERT_TRUE(channel.receiver.try_recv().has_value());
  // The token is still cancelled, yet the send succeeds: with a free slot there is nothing to wait
  // for.
  EXPECT_TRUE(channel.sender.send(StreamEvent{StreamEvent::Delta{"room"}}, give_up));
}

TEST(RenderTurn, WritesEachKindAsATaggedElement) {
  struct Case {
    Turn turn;
    std::string text;
  };
  // An attachment id shows up only when the context body is empty, as a marker between two \x01
  // bytes. The literals are split after "\x01" because the "a" of "att" would otherwise be read as
  // another hex digit. Quotes inside a label are not escaped.
  const std::vector<Case> cases = {
      {Turn{Turn::User{"Hi"}}, "<user>\nHi\n</user>"},
      {Turn{Turn::Assistant{""}}, "<assistant>\n\n</assistant>"},
      {Turn{Turn::Context{"Merged from \"x\"", "body", std::nullopt}},
       "<context label=\"Merged from \"x\"\">\nbody\n</context>"},
      {Turn{Turn::Context{"Document \"notes.txt\"", "", "a-0123456789abcdef"}},
       "<context label=\"Document \"notes.txt\"\">\n\x01" "att:a-0123456789abcdef:notes.txt\x01\n</context>"},
      {Turn{Turn::Context{"Document \"notes.txt\"", "text", "a-0123456789abcdef"}},
       "<context label=\"Document \"notes.txt\"\">\ntext\n</context>"},
      {Turn{Turn::Context{"Document \"", "", "a-1"}},
       "<context label=\"Document \"\">\n\x01" "att:a-1:Document \"\x01\n</context>"},
      {Turn{Turn::Context{"Picture", "", "a-2"}}, "<context label=\"Picture\">\n\x01" "att:a-2:Picture\x01\n</context>"},
  };
  for (const Case& c : cases) EXPECT_EQ(model::render_turn(c.turn), c.text);
}

// The name lies between the ten-byte prefix and a closing quote. In the label of exactly ten bytes
// one quote would have to serve as both, so the label comes back whole, as does any other that
// doesn't fit the pattern.
TEST(NameInLabel, TakesTheQuotedNameOfADocumentLabel) {
  EXPECT_EQ(model::name_in_label("Document \"a.pdf\""), "a.pdf");
  EXPECT_EQ(model::name_in_label("Document \"\""), "");
  EXPECT_EQ(model::name_in_label("Document \""), "Document \"");  // exactly the ten bytes
  EXPECT_EQ(model::name_in_label("Document a.pdf"), "Document a.pdf");
  EXPECT_EQ(model::name_in_label("Document \"a.pdf"), "Document \"a.pdf");
}

}  // namespace
}  // namespace ramifex::engine
