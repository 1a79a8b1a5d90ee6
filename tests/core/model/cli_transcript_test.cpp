#include "core/model/cli_transcript.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace ramifex::model {
namespace {

Turn user(std::string text) { return Turn{Turn::User{std::move(text)}}; }
Turn assistant(std::string text) { return Turn{Turn::Assistant{std::move(text)}}; }
Turn context(std::string label, std::string text, std::optional<std::string> attachment = {}) {
  return Turn{Turn::Context{std::move(label), std::move(text), std::move(attachment)}};
}

TEST(RenderTurns, JoinsRenderedTurnsWithBlankLines) {
  EXPECT_EQ(render_turns({}), "");
  EXPECT_EQ(render_turns(std::vector{user("Hi"), assistant("")}),
            "<user>\nHi\n</user>\n\n<assistant>\n\n</assistant>");
}

TEST(RenderCliPrompt, ShapesByNumberOfTurns) {
  struct Case {
    const char* name;
    std::vector<Turn> turns;
    std::string prompt;
  };
  const std::vector<Case> cases = {
      {"no turns", {}, ""},
      {"one user turn is its bare text", {user("Hi")}, "Hi"},
      {"one context turn drops its label", {context("From \"A\"", "quoted")}, "quoted"},
      {"earlier turns in the conversation, the last one bare",
       {user("a"), assistant("b"), user("c")},
       "<conversation>\n<user>\na\n</user>\n\n<assistant>\nb\n</assistant>\n</conversation>\n\n"
       "<latest_user_message>\nc\n</latest_user_message>"},
      {"a last context turn is written without its label",
       {user("a"), context("L", "c")},
       "<conversation>\n<user>\na\n</user>\n</conversation>\n\n<latest_user_message>\nc\n"
       "</latest_user_message>"},
  };
  for (const Case& c : cases) EXPECT_EQ(render_cli_prompt(c.turns), c.prompt) << c.name;
}

TEST(BuildCliTranscript, IncrementalOnlyWhenTheSessionHoldsThePrefix) {
  const std::vector<Turn> base = {user("Hello  there"), assistant("General\nKenobi")};
  const Turn doc = context("Document \"notes.txt\"", "", "a-0123456789abcdef");
  struct Case {
    const char* name;
    std::optional<std::vector<Turn>> sent;
    std::vector<Turn> request;
    std::optional<std::string> incremental;  // none: Full
  };
  const std::vector<Case> cases = {
      {"nothing sent yet", std::nullopt, {user("x")}, std::nullopt},
      {"empty sent list matches", std::vector<Turn>{}, {user("x")}, "x"},
      {"new user message only",
       base,
       {base[0], base[1], user("next")},
       "next"},
      {"context turns before the new message",
       base,
       {base[0], base[1], doc, user("next")},
       "<context label=\"Document \"notes.txt\"\">\n\x01" "att:a-0123456789abcdef:notes.txt\x01\n"
       "</context>\n\nnext"},
      {"whitespace differences still match",
       std::vector<Turn>{user(" Hello\nthere "), assistant("General Kenobi")},
       {base[0], base[1], user("next")},
       "next"},
      {"different words do not",
       std::vector<Turn>{user("Hello there!"), assistant("General Kenobi")},
       {base[0], base[1], user("next")},
       std::nullopt},
      {"different role does not",
       std::vector<Turn>{assistant("Hello there"), assistant("General Kenobi")},
       {base[0], base[1], user("next")},
       std::nullopt},
      {"different label does not",
       std::vector<Turn>{context("A", "t")},
       {context("B", "t"), user("next")},
       std::nullopt},
      {"different attachment does not",
       std::vector<Turn>{context("A", "", "a-1")},
       {context("A", "", "a-2"), user("next")},
       std::nullopt},
      {"attachment on one side only does not",
       std::vector<Turn>{context("A", "")},
       {context("A", "", "a-2"), user("next")},
       std::nullopt},
      {"assistant turn after the sent ones",
       base,
       {base[0], base[1], assistant("x"), user("next")},
       std::nullopt},
      {"last turn not a user turn", base, {base[0], base[1], doc}, std::nullopt},
      {"as many sent as requested (a retry)", base, base, std::nullopt},
      {"more sent than requested", base, {base[0]}, std::nullopt},
  };
  for (const Case& c : cases) {
    const CliTranscript result = build_cli_transcript(c.sent, c.request);
    if (c.incremental) {
      EXPECT_EQ(result, CliTranscript{CliTranscript::Incremental{*c.incremental}}) << c.name;
    } else {
      EXPECT_EQ(result, CliTranscript{CliTranscript::Full{render_cli_prompt(c.request)}}) << c.name;
    }
  }
}

}  // namespace
}  // namespace ramifex::model
