// The dispatcher: exact names, the bodies that exist so far, open requests, one answer per
// call whatever the body does, and error_text.
#include <gtest/gtest.h>

#include <latch>
#include <set>

#include <fmt/format.h>

#include "app/commands/command_table.hpp"
#include "app/commands/error_text.hpp"
#include "app/commands/registry.hpp"
#include "tests/app/commands/command_harness.hpp"
#include "tests/support/eventually.hpp"

namespace ramifex::app::commands {
namespace {

using testing::CommandHarness;

// open_request_take is answered by the dispatcher itself; every other command has a body.
TEST(DispatchTest, EveryCommandOfTheTableHasABody) {
  // Both sides are sets, so neither the table's order nor the order of registration matters, and a
  // mismatch prints the missing and the surplus names together.
  std::set<std::string_view> expected;
  for (const CommandSpec& command : all_commands()) {
    if (command.name != kOpenRequestTake) expected.insert(command.name);
  }
  std::set<std::string_view> registered;
  for (const auto& [name, body] : registered_command_bodies()) registered.insert(name);
  EXPECT_EQ(registered, expected);
}

// Names are matched byte for byte: a capital or a trailing space is enough to miss, and the empty
// string gets the same answer as the rest. The message repeats the name exactly as it was sent.
TEST(DispatchTest, NamesThatAreNoCommandAreNotFound) {
  CommandHarness harness;
  for (std::string_view name : {"Canvas_open", "canvas_open ", "CANVAS_OPEN", "", "x", "Thread_add_root",
                                "a_name_that_is_far_too_long_for_any_command"}) {
    EXPECT_EQ(harness.call(name).error(), fmt::format("Command {} not found", name));
  }
}

TEST(DispatchTest, OpenRequestTakeHandsThePathOutOnce) {
  CommandHarness harness;
  EXPECT_EQ(harness.call("open_request_take").value(), nullptr);
  // The path is put straight into the shell's state, where the command looks for it. The first
  // take below empties the slot, so the second is null again.
  harness.shell->state().find<PendingOpen>()->replace("/home/u/Plan.ramifex");
  EXPECT_EQ(harness.call("open_request_take").value(), "/home/u/Plan.ramifex");
  EXPECT_EQ(harness.call("open_request_take").value(), nullptr);
  // 0xff can't occur in valid UTF-8, and the answer has to be JSON text, so the byte comes back as
  // U+FFFD (EF BF BD) instead of making the call fail.
  harness.shell->state().find<PendingOpen>()->replace("/home/u/\xff.ramifex");
  EXPECT_EQ(harness.call("open_request_take").value(), "/home/u/\xEF\xBF\xBD.ramifex");
}

TEST(DispatchTest, WithNoCanvasOpenEachCanvasCommandGivesItsOwnFirstAnswer) {
  CommandHarness harness;
  EXPECT_EQ(harness.call("canvas_rename", R"({"name":"New"})").error(), "No canvas is open.");
  // The message gives only the last part of the path, not the folder it lies in.
  EXPECT_EQ(harness.call("canvas_open", testing::path_args(harness.root / "Nope")).error(),
            "Nope isn't a Ramifex canvas.");
  // A null value is still a success: the call goes through value(), not error().
  EXPECT_EQ(harness.call("canvas_create_untitled").value(), nullptr);
  EXPECT_EQ(harness.call("canvas_folder_set", R"({"path":"relative"})").error(), "Choose a folder, not a file.");
  EXPECT_EQ(harness.call("canvas_create", testing::path_args(harness.root / "First"))->at("name"), "First");
  EXPECT_EQ(harness.call("canvas_open", "{}").error(),
            "invalid args `path` for command `canvas_open`: command canvas_open missing required key path");
}

// Leaves by an exception before touching the reply, so the answer has to come from outside the
// body.
void throws(CommandCall&) { throw std::runtime_error("boom"); }
void forgets(CommandCall&) {}
// Only the first text may reach the page; the second must be dropped without an error.
void answers_twice(CommandCall& call) {
  call.reply.resolve_text("1");
  call.reply.resolve_text("2");
}

TEST(DispatchTest, EveryCallIsAnsweredOnceWhateverItsBodyDoes) {
  CommandHarness harness;
  harness.dispatcher = std::make_unique<CommandDispatcher>(
      harness.shell, CommandBodies{{"merge", throws}, {"turn_retry", forgets}, {"settings_get", answers_twice}});
  // The arguments are complete here, so the error can only stem from the body and not from
  // decoding.
  EXPECT_EQ(harness.call("merge", R"({"source":["t","b"],"targetThreadId":"u"})").error(), kCommandUnanswered);
  EXPECT_EQ(harness.call("turn_retry", R"({"threadId":"t"})").error(), kCommandUnanswered);
  // Started and waited for in two steps because the id is needed afterwards to count the answers.
  const auto id = harness.start("settings_get");
  EXPECT_EQ(harness.wait(id).value(), 1);
  EXPECT_EQ(harness.answers_for(id), 1u);
  // Decoding fails before the body runs.
  EXPECT_EQ(harness.call("merge", "{}").error(),
            "invalid args `source` for command `merge`: command merge missing required key source");
}

// Bodies wait for one another (a sign-in for its cancel), so one that waits holds up no other.
std::latch next_body_ran(1);
// Blocks its thread until the other body has run. If bodies ran strictly one after another, this
// would never return and the test would hang rather than fail.
void waits_for_the_next_body(CommandCall& call) {
  next_body_ran.wait();
  call.reply.resolve_text("1");
}
void lets_the_first_body_go(CommandCall& call) {
  next_body_ran.count_down();
  call.reply.resolve_text("2");
}

TEST(DispatchTest, ABodyThatWaitsHoldsUpNoOther) {
  CommandHarness harness;
  harness.dispatcher = std::make_unique<CommandDispatcher>(
      harness.shell, CommandBodies{{"settings_get", waits_for_the_next_body}, {"view_prefs_get", lets_the_first_body_go}});
  // Must not be waited for yet: it can finish only after the second command, called next, has
  // released the latch.
  const auto first = harness.start("settings_get");
  EXPECT_EQ(harness.call("view_prefs_get").value(), 2);
  EXPECT_EQ(harness.wait(first).value(), 1);
}

TEST(DispatchTest, AGuardThatGoesAwayUnansweredAnswersOnce) {
  auto queue = std::make_shared<shell::PageQueue>([] {});
  {
    // After the move two guards are destroyed at the closing brace, and only the one that took
    // over the reply may answer. A moved-from guard that still answered would make two items.
    ReplyGuard guard(std::make_shared<shell::Reply>(queue, 7));
    ReplyGuard moved(std::move(guard));
  }
  // Read after the block has closed, since the destructor is what queues the answer.
  auto items = queue->take_all();
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(nlohmann::json::parse(items[0].text).at("error"), kCommandUnanswered);
}

TEST(DispatchTest, CommandsBeforeSetUpAnswerThatRamifexIsStarting) {
  auto shell = std::make_shared<testing::FakeShell>();
  CommandDispatcher dispatcher(shell);
  auto queue = std::make_shared<shell::PageQueue>([] {});
  // dispatch returns true although the command will be refused: the name is known, and the refusal
  // arrives through the reply.
  ASSERT_TRUE(dispatcher.dispatch({"canvas_rename", {{"name", "x"}}, "main", std::make_shared<shell::Reply>(queue, 1)}));
  // The answer may arrive from another thread, so the queue is polled. The items are checked
  // inside the lambda because taking them removes them from the queue.
  ASSERT_TRUE(testing::eventually([&] {
    auto items = queue->take_all();
    if (items.empty()) return false;
    EXPECT_EQ(nlohmann::json::parse(items[0].text).at("error"), kStillStarting);
    return true;
  }));
}

TEST(ErrorTextTest, ProblemsBecomeLinesAndOtherErrorsTheirSentence) {
  using model::CoreError;
  // One line for each problem, as file, colon and reason, joined by newlines with none at the end;
  // with no problems the text is empty.
  EXPECT_EQ(error_text(CoreError::problems({{"ramifex.json", "invalid JSON: x"},
                                            {"shelf.json", "file is missing"},
                                            {"threads/t_a.md", "bad"}})),
            "ramifex.json: invalid JSON: x\nshelf.json: file is missing\nthreads/t_a.md: bad");
  EXPECT_EQ(error_text(CoreError{CoreError::Problems{}}), "");
  EXPECT_EQ(error_text(CoreError::io(model::IoError::from_errno(ENOENT))), "io: No such file or directory (os error 2)");
  EXPECT_EQ(error_text(CoreError::message("This canvas is closing.")), "This canvas is closing.");
}

}  // namespace
}  // namespace ramifex::app::commands
