/*
 * Covers the plain functions behind automatic titles, without an engine or a running task. They
 * build the request from a thread's first exchange, choose the model, and parse the two-line
 * answer by cleaning, removing labels and shortening. `wants_first_title` decides whether to ask
 * at all, and `apply_title` checks the thread again when the answer is there. Most tests are
 * tables whose rows each pin one edge of a rule.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/engine/titles.hpp"
#include "core/providers/echo_provider.hpp"
#include "core/text/utf8.hpp"
#include "tests/support/repeat.hpp"

namespace ramifex::engine {
namespace {

using model::Block;
using model::Message;
using model::MessageRole;
using model::Thread;
using model::Turn;

// All messages share one id and all blocks another. That does no harm here, because the tests tell
// messages apart by role and text.
Message message(MessageRole role, std::vector<std::string> blocks) {
  Message m;
  m.id = "m_000000000001";
  m.role = role;
  for (std::string& md : blocks) m.blocks.push_back(Block{"b_000000000001", std::move(md), 0});
  return m;
}

Thread thread_of(std::vector<Message> messages) {
  // Without a parent, a description or the user's own name, this is a root thread that may receive
  // a title; tests change only the field they are about.
  Thread thread;
  thread.id = "t_00000000abcd";
  thread.name = "New thread";
  thread.model = "anthropic:claude";
  thread.messages = std::move(messages);
  return thread;
}

using testing::repeat;

TEST(TitleRequest, AsksForTwoLinesAboutTheFirstExchange) {
  // Only the first user message and the first assistant message are used; the document before them
  // and the later exchange are passed over. Blocks are joined by a blank line, and "---" between
  // blank lines separates question from answer.
  const Thread thread = thread_of({message(MessageRole::Document, {"a document"}),
                                   message(MessageRole::User, {"Plan a trip", "- to Rome"}),
                                   message(MessageRole::Assistant, {"Sure.", "Day one"}),
                                   message(MessageRole::User, {"later question"}),
                                   message(MessageRole::Assistant, {"later answer"})});
  const TurnRequest request = build_title_request(thread, "claude-haiku");
  EXPECT_EQ(request.session_key, "title-t_00000000abcd");
  EXPECT_EQ(request.model, "claude-haiku");
  // The next check compares the prompt with its own constant and would accept any new wording. The
  // fixed length makes an edit of the prompt show up here.
  EXPECT_EQ(request.system.size(), 231u);
  EXPECT_EQ(request.system, kTitleSystemPrompt);
  EXPECT_TRUE(request.one_off);
  EXPECT_EQ(request.turns, (std::vector<Turn>{Turn{Turn::User{"Plan a trip\n\n- to Rome\n\n---\n\nSure.\n\nDay one"}}}));
}

TEST(TitleRequest, UserTurnOfTheFirstMessages) {
  struct Case {
    const char* name;
    std::vector<Message> messages;
    std::string expected;
  };
  // A missing message or one without blocks leaves its side empty, but the separator is always
  // written. In the last case the empty second block still adds its own blank line after "  x  ",
  // and spaces are not trimmed.
  const std::vector<Case> cases = {
      {"no assistant message", {message(MessageRole::User, {"hello"})}, "hello\n\n---\n\n"},
      {"no messages", {}, "\n\n---\n\n"},
      {"a message without blocks", {message(MessageRole::User, {}), message(MessageRole::Assistant, {"a"})},
       "\n\n---\n\na"},
      {"blocks kept as they are", {message(MessageRole::User, {"  x  ", ""}), message(MessageRole::Assistant, {"y\n"})},
       "  x  \n\n\n\n---\n\ny\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(build_title_request(thread_of(c.messages), "m").turns,
              (std::vector<Turn>{Turn{Turn::User{c.expected}}}))
        << c.name;
  }
}

TEST(TitleRequest, CutsAfter6000ScalarValues) {
  // 5000 + 7 separator bytes leave 993 scalars of the answer; "ж" is two bytes, never split.
  const Thread thread = thread_of({message(MessageRole::User, {repeat("u", 5000)}),
                                   message(MessageRole::Assistant, {repeat("ж", 2000)})});
  const TurnRequest request = build_title_request(thread, "m");
  const auto& turn = std::get<Turn::User>(request.turns.at(0).value);
  EXPECT_EQ(turn.text, repeat("u", 5000) + "\n\n---\n\n" + repeat("ж", 993));
  EXPECT_EQ(text::count_scalars(turn.text), 6000u);

  // 3000 + 7 + 2993 is exactly 6000, so this text must come through whole, with its last letter in
  // place.
  const Thread short_one = thread_of({message(MessageRole::User, {repeat("u", 3000)}),
                                      message(MessageRole::Assistant, {repeat("a", 2993)})});
  // Kept in a variable because the reference below points into it; a temporary would be gone by
  // the time the text is read.
  const TurnRequest whole_request = build_title_request(short_one, "m");
  const auto& whole = std::get<Turn::User>(whole_request.turns.at(0).value);
  EXPECT_EQ(text::count_scalars(whole.text), 6000u);
  EXPECT_TRUE(whole.text.ends_with("a"));
}

TEST(TitleModel, FallsBackToTheThreadsModel) {
  // Any provider will do: only which one is chosen matters.
  auto anthropic = std::make_shared<providers::EchoProvider>();
  auto openai = std::make_shared<providers::EchoProvider>();
  ProviderRegistry registry;
  registry.providers = {{"anthropic", anthropic}, {"openai", openai}};
  registry.unavailable = {{"codex", "Codex is not installed."}};
  struct Case {
    const char* name;
    std::optional<std::string> title_model;
    std::string thread_model;
    std::shared_ptr<Provider> provider;  // none: no title
    std::string model;
  };
  // Whatever is wrong with the title model, be it unavailable, unknown or without a colon, the
  // thread's model is tried next. Only when that fails too is there no result, and then no title
  // is asked for.
  const std::vector<Case> cases = {
      {"title model resolves", "openai:gpt-mini", "anthropic:opus", openai, "gpt-mini"},
      {"no title model", std::nullopt, "anthropic:opus", anthropic, "opus"},
      {"title model unavailable", "codex:gpt-5", "anthropic:opus", anthropic, "opus"},
      {"title model unknown", "mystery:m", "anthropic:opus", anthropic, "opus"},
      {"title model malformed", "openai", "anthropic:opus", anthropic, "opus"},
      {"neither resolves", "codex:gpt-5", "mystery:m", nullptr, ""},
      {"thread model alone fails", std::nullopt, "codex:gpt-5", nullptr, ""},
  };
  for (const Case& c : cases) {
    auto resolved = resolve_title_model(registry, c.title_model, c.thread_model);
    if (!c.provider) {
      EXPECT_FALSE(resolved.has_value()) << c.name;
      // Without a result there is no provider or model to compare.
      continue;
    }
    ASSERT_TRUE(resolved.has_value()) << c.name;
    EXPECT_EQ(resolved->provider, c.provider) << c.name;
    EXPECT_EQ(resolved->model, c.model) << c.name;
  }
}

TEST(TitleText, CleansDecorationAtBothEnds) {
  struct Case {
    std::string_view in;
    std::string_view out;
  };
  // Marks are removed from the two ends only, until some other character is met. "## `code` name_"
  // loses "## `" in front and "_" behind, while the backtick after "code" now lies inside and
  // stays. Unicode spaces such as U+00A0 and U+3000 go as well; full stops and guillemets are
  // kept.
  const std::vector<Case> cases = {
      {"**“Bold title”**", "Bold title"},
      {"# Heading", "Heading"},
      {"## `code` name_", "code` name"},
      {"‘single’ and 'plain'", "single’ and 'plain"},
      {"\u00A0\u3000 spaced \u2029", "spaced"},
      {"don't_stop*here", "don't_stop*here"},  // inside the text everything stays
      {"**__\"\"''``##", ""},
      {"", ""},
      {"«guillemets»", "«guillemets»"},  // not among the quotes that are cleaned
      {"Title.", "Title."},
  };
  for (const Case& c : cases) EXPECT_EQ(clean_title_text(c.in), c.out) << c.in;
}

TEST(TitleText, StripsTheLabelInAnyCase) {
  struct Case {
    std::string_view line;
    std::string_view label;
    std::string_view out;
  };
  // The line is cleaned before and after the label is taken off. "**Title:** “My idea”" first
  // becomes "Title:** “My idea", then loses "Title:", and the second cleaning removes the "** “"
  // left in front. The label must stand at the start with its colon directly behind, and it is
  // removed once, so "Title: Title: twice" keeps the second one.
  const std::vector<Case> cases = {
      {"Title: My idea", "title:", "My idea"},
      {"TITLE:My idea", "title:", "My idea"},
      {"**Title:** “My idea”", "title:", "My idea"},
      {"# title: # idea", "title:", "idea"},
      {"Title:", "title:", ""},
      {"Title : idea", "title:", "Title : idea"},
      {"Titles: idea", "title:", "Titles: idea"},
      {"Subtitle: idea", "title:", "Subtitle: idea"},
      {"T\u0130TLE: idea", "title:", "T\u0130TLE: idea"},  // only ASCII letters fold
      {"Description: Planning a trip.", "description:", "Planning a trip."},
      {"A plain sentence.", "description:", "A plain sentence."},
      {"Title: Title: twice", "title:", "Title: twice"},
  };
  for (const Case& c : cases) EXPECT_EQ(strip_label_prefix(c.line, c.label), c.out) << c.line;
}

// The ellipsis counts towards the limit: 61 letters with a limit of 60 become 59 letters and "…".
// Text of exactly the limit is left alone. Lengths are in scalar values, so "é" counts as one
// although it takes two bytes.
TEST(TitleText, TruncatesToTheLimitWithAnEllipsis) {
  struct Case {
    std::string in;
    std::size_t limit;
    std::string out;
  };
  const std::vector<Case> cases = {
      {repeat("a", 60), 60, repeat("a", 60)},
      {repeat("a", 61), 60, repeat("a", 59) + "…"},
      {repeat("é", 61), 60, repeat("é", 59) + "…"},
      {repeat("d", 200), 200, repeat("d", 200)},
      {repeat("d", 201), 200, repeat("d", 199) + "…"},
      {"", 60, ""},
  };
  for (const Case& c : cases) {
    const std::string cut = truncate_chars(c.in, c.limit);
    EXPECT_EQ(cut, c.out) << c.in.size() << " bytes, limit " << c.limit;
    // Holds for every case, cut or not: the result never exceeds the limit.
    EXPECT_LE(text::count_scalars(cut), c.limit);
  }
}

TEST(TitleReply, ReadsTwoLines) {
  const std::string long_title = repeat("t", 61);
  const std::string long_description = repeat("d", 201);
  struct Case {
    const char* name;
    std::string answer;
    std::optional<TitleReply> expected;
  };
  // The first two lines that aren't blank are the title and the description, and later ones are
  // ignored. A line holding only Unicode spaces counts as blank, and a trailing carriage return is
  // dropped. If either part is missing or empty after cleaning, as in "Description: **", the whole
  // reply is refused. Titles are cut to 60 scalars and descriptions to 200.
  const std::vector<Case> cases = {
      {"labelled lines", "Title: Trip to Rome\nDescription: Planning four days in Rome.",
       TitleReply{"Trip to Rome", "Planning four days in Rome."}},
      {"labels in any case", "tItLe: Trip\nDESCRIPTION: A trip.", TitleReply{"Trip", "A trip."}},
      {"no labels, decorated", "**“Trip to Rome”**\n# A trip.", TitleReply{"Trip to Rome", "A trip."}},
      {"blank lines skipped, third ignored", "\n  \n\u00A0\nTrip\n\n\t\nA trip.\nMore text.",
       TitleReply{"Trip", "A trip."}},
      {"carriage returns", "Trip\r\nA trip.\r\n", TitleReply{"Trip", "A trip."}},
      {"one line", "Trip to Rome", std::nullopt},
      {"title line only a label", "Title:\nDescription: A trip.", std::nullopt},
      {"description only a label", "Trip\nDescription: **", std::nullopt},
      {"nothing", "", std::nullopt},
      {"only blank lines", " \n\t\n\u3000", std::nullopt},
      {"a title of decoration only", "***\nA trip.", std::nullopt},
      {"hyphens are not decoration", "Trip\n---", TitleReply{"Trip", "---"}},
      {"title cut", long_title + "\nA trip.", TitleReply{repeat("t", 59) + "…", "A trip."}},
      {"description cut", "Trip\n" + long_description, TitleReply{"Trip", repeat("d", 199) + "…"}},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_title_reply(c.answer), c.expected) << c.name;
}

// The check runs with the answer already in the thread, so exactly one assistant message is
// wanted: none is too early, two is too late. A name given by the user or an existing description
// rules a title out.
TEST(TitleThreads, OnlyAFirstAnswerOfAnUnnamedThreadWantsATitle) {
  const Message user = message(MessageRole::User, {"q"});
  const Message answer = message(MessageRole::Assistant, {"a"});
  Thread named = thread_of({user, answer});
  named.named_by_user = true;
  Thread described = thread_of({user, answer});
  described.description = "Set meanwhile.";
  struct Case {
    const char* name;
    Thread thread;
    bool wants;
  };
  const std::vector<Case> cases = {
      {"first answer", thread_of({user, answer}), true},
      {"no answer yet", thread_of({user}), false},
      {"second answer", thread_of({user, answer, user, answer}), false},
      {"named by the user", named, false},
      {"already described", described, false},
  };
  for (const Case& c : cases) EXPECT_EQ(wants_first_title(c.thread), c.wants) << c.name;
}

// `apply_title` returns whether it changed the thread, and it repeats the checks on name and
// description because the user may have edited the thread while the title was being written.
TEST(TitleThreads, RootGetsANameAndABranchOnlyTheDescription) {
  const TitleReply reply{"Trip to Rome", "Planning four days in Rome."};

  Thread root = thread_of({});
  EXPECT_TRUE(apply_title(root, reply));
  EXPECT_EQ(root.name, "Trip to Rome");
  EXPECT_EQ(root.description, "Planning four days in Rome.");

  Thread branch = thread_of({});
  branch.name = "Branch of idea";
  // The parent is what makes this thread a branch, and so its name is kept.
  branch.parent = model::Anchor{"t_00000000root", "b_000000000001"};
  EXPECT_TRUE(apply_title(branch, reply));
  EXPECT_EQ(branch.name, "Branch of idea");
  EXPECT_EQ(branch.description, "Planning four days in Rome.");

  Thread named = thread_of({});
  named.name = "Mine";
  named.named_by_user = true;
  // A name set by the user blocks the description too: a title is applied as far as the kind of
  // thread allows, or not at all.
  EXPECT_FALSE(apply_title(named, reply));
  EXPECT_EQ(named.name, "Mine");
  EXPECT_EQ(named.description, "");

  Thread described = thread_of({});
  described.description = "Written first.";
  // In the same way, an existing description also protects the default name "New thread".
  EXPECT_FALSE(apply_title(described, reply));
  EXPECT_EQ(described.name, "New thread");
  EXPECT_EQ(described.description, "Written first.");
}

// Each line names the thread and ends with a newline, ready to be written as it is. A title that
// could not be obtained and one that could not be stored begin differently, so the two can be told
// apart in the output.
TEST(TitleFailures, OneLineEach) {
  EXPECT_EQ(title_failure_line("t_1", kTitleTimedOut), "Couldn't title thread t_1: the title timed out\n");
  EXPECT_EQ(title_failure_line("t_1", kTitleUnusableReply), "Couldn't title thread t_1: unusable reply\n");
  EXPECT_EQ(title_save_failure_line("t_1", "No such thread: t_1"),
            "Couldn't save the title of thread t_1: No such thread: t_1\n");
}

}  // namespace
}  // namespace ramifex::engine
