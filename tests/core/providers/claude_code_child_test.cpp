// Starting a Claude Code reply child: its arguments, folder and environment, the input line,
// the refused keys and model ids, and how a child that ends early is reported.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/providers/claude_code_child.hpp"
#include "core/providers/claude_code_sessions.hpp"
#include "tests/support/claude_code_fixture.hpp"
#include "tests/support/running_reply.hpp"
#include "tests/support/stream_events.hpp"

namespace ramifex::providers {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using engine::StreamEvent;
using testing::assistant_turn;
using testing::ClaudeCodeTest;
using testing::user_turn;
using testing::events::error;

// Each test sends requests through a ClaudeCodeProvider that runs a fake program, then compares
// the events that come back with what the fake logged about its start and its input. script()
// decides how the fake behaves, reply() runs one request to its end, and starts() and inputs()
// read the log, so a script has to be written before the reply and the log read after it. Without
// a script the fake echoes the message and reports the fixed usage held here. The failing cases
// expect the whole reply to be a single error event.
StreamEvent echo_done() { return StreamEvent{StreamEvent::Done{model::TokenUsage{6, 4, 0.25}}}; }

// "0123456789" repeated to `count` bytes, as the fake writes its standard error.
std::string digits(std::size_t count) {
  std::string text;
  while (text.size() < count) text += "0123456789";
  // The loop adds ten bytes at a time and can overshoot: digits(14) grows to 20 bytes and is cut
  // here to "01234567890123".
  text.resize(count);
  return text;
}

using ClaudeCodeStartTest = ClaudeCodeTest;

TEST_F(ClaudeCodeStartTest, StartsInAnEmptiedFolderWithTheArgumentsAndACleanEnvironment) {
  // The folder exists with a file in it before the reply, so the last two checks prove that it is
  // emptied, not just created.
  testing::write_file(scratch() / "t1" / "old.txt", "from an earlier session");
  auto claude = provider();
  auto request = ClaudeCodeTest::request("t1", {user_turn("Hi")});
  EXPECT_EQ(reply(*claude, request).back(), echo_done());

  const auto started = starts();
  // An assertion, because started[0] is read below and would be out of range if no child had
  // started.
  ASSERT_EQ(started.size(), 1u);
  // The whole list is compared, so an added, dropped or moved argument fails. The empty string
  // after --setting-sources is an argument of its own, and the system prompt stays one argument
  // despite its line feed.
  const std::vector<std::string> expected_args = {
      "-p", "--input-format", "stream-json", "--output-format", "stream-json", "--verbose",
      "--include-partial-messages", "--setting-sources", "", "--strict-mcp-config", "--tools",
      "WebSearch,WebFetch", "--allowedTools", "WebSearch,WebFetch", "--disable-slash-commands",
      "--no-session-persistence", "--exclude-dynamic-system-prompt-sections", "--system-prompt",
      "Be brief.\nReally.", "--model", "sonnet"};
  EXPECT_EQ(started[0]["argv"].get<std::vector<std::string>>(), expected_args);
  EXPECT_EQ(started[0]["cwd"], (scratch() / "t1").string());
  EXPECT_EQ(started[0]["env"]["PATH"], "/login/bin:/usr/bin:/bin");
  EXPECT_EQ(started[0]["env"]["HOME"], (dir_ / "home").string());
  // Null means the variable is absent from the child. Setting it to an empty string would not
  // pass.
  for (const char* removed : {"ANTHROPIC_API_KEY", "ANTHROPIC_AUTH_TOKEN", "ANTHROPIC_BASE_URL", "CLAUDECODE"}) {
    EXPECT_TRUE(started[0]["env"][removed].is_null()) << removed;
  }
  EXPECT_TRUE(fs::is_directory(scratch() / "t1"));
  EXPECT_FALSE(fs::exists(scratch() / "t1" / "old.txt"));
}

TEST_F(ClaudeCodeStartTest, AnEmptySystemPromptIsStillOneArgument) {
  auto claude = provider();
  auto request = ClaudeCodeTest::request("t1", {user_turn("Hi")});
  request.system.clear();
  reply(*claude, request);
  const auto argv = starts().at(0)["argv"].get<std::vector<std::string>>();
  // The count is the same as with a prompt. If the empty prompt were dropped there would be 20
  // arguments, and --system-prompt would take --model as its value.
  ASSERT_EQ(argv.size(), 21u);
  // Counting from 0, index 17 is --system-prompt and 19 is --model, so 18 and 20 are their values.
  EXPECT_EQ(argv[18], "");
  EXPECT_EQ(argv[20], "sonnet");
}

TEST_F(ClaudeCodeStartTest, WithoutLoginPathTheOwnPathStays) {
  ClaudeCodeSetup without = setup();
  // With no login path the child falls back to the PATH of its context, which starts with
  // /own/bin, not the /login/bin seen in the first test.
  without.context.login_path.reset();
  ClaudeCodeProvider claude(without);
  reply(claude, request("t1", {user_turn("Hi")}));
  EXPECT_EQ(starts().at(0)["env"]["PATH"], "/own/bin:/usr/bin:/bin");
}

TEST_F(ClaudeCodeStartTest, AMissingProgramGivesTheStartTextAndLeavesNoFolder) {
  ClaudeCodeSetup missing = setup();
  missing.executable = dir_ / "no-claude";
  ClaudeCodeProvider claude(missing);
  EXPECT_EQ(reply(claude, request("t1", {user_turn("Hi")})),
            std::vector{error("Couldn't start Claude Code at " + (dir_ / "no-claude").string() +
                              ": No such file or directory (os error 2). Is it installed?")});
  // A failed start must leave neither folder nor session key, or the next message in this thread
  // would find traces of a child that never ran.
  EXPECT_FALSE(fs::exists(scratch() / "t1"));
  EXPECT_TRUE(claude_session_keys(claude.state()).empty());
}

TEST_F(ClaudeCodeStartTest, AWorkingFolderThatCannotBeClearedOrMadeIsReported) {
  auto claude = provider();
  const std::string folder = (scratch() / "t1").string();
  // The file sits at the scratch path itself, so scratch/t1 leads through something that is not a
  // directory, and clearing it fails with ENOTDIR (20) before any folder is made.
  testing::write_file(scratch(), "a file where the scratch folder should be");
  EXPECT_EQ(reply(*claude, request("t1", {user_turn("Hi")})),
            std::vector{error("Couldn't clear " + folder + ": Not a directory (os error 20)")});
  fs::remove(scratch());
  // The link's target does not exist, so clearing finds nothing below it and passes. Creating the
  // folder then meets the link's own name and fails with EEXIST (17), which is how the second
  // message is reached.
  fs::create_symlink(dir_ / "nowhere", scratch());
  EXPECT_EQ(reply(*claude, request("t1", {user_turn("Hi")})),
            std::vector{error("Couldn't create " + folder + ": File exists (os error 17)")});
  EXPECT_TRUE(starts().empty());
}

TEST(ClaudeInputLine, EscapesAsJsonAndKeepsOtherTextAsItIs) {
  EXPECT_EQ(claude_input_line("say \"hi\" \\ now\n\tend\x01 é"),
            "{\"type\":\"user\",\"message\":{\"role\":\"user\",\"content\":"
            "\"say \\\"hi\\\" \\\\ now\\n\\tend\\u0001 é\"}}\n");
  // 0xFF can never occur in UTF-8. It is replaced by U+FFFD, the bytes EF BF BD, so the line stays
  // valid JSON and the message is still sent.
  EXPECT_EQ(claude_input_line("bad \xFF byte"),
            "{\"type\":\"user\",\"message\":{\"role\":\"user\",\"content\":\"bad \xEF\xBF\xBD byte\"}}\n");
  EXPECT_EQ(claude_input_line(""), "{\"type\":\"user\",\"message\":{\"role\":\"user\",\"content\":\"\"}}\n");
}

TEST_F(ClaudeCodeStartTest, TheChildReadsTheTextBack) {
  const std::string text = "say \"hi\" \\ now\nline two\ttab\x01 é";
  auto claude = provider();
  reply(*claude, request("t1", {user_turn(text)}));
  const auto read = inputs();
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(read[0].content, text);
  // The fake logs the line without its line feed, so it is added back before comparing.
  EXPECT_EQ(read[0].line + "\n", claude_input_line(text));
}

TEST_F(ClaudeCodeStartTest, RefusedKeysAndModelsTouchNothing) {
  struct Case {
    std::string key;
    std::string model;
    std::string message;
  };
  // The first four cases pair a bad key with a good model, the other six a good key with a bad
  // model. The key names a folder below scratch(), so separators and ".." are refused; the model
  // becomes a program argument, so a leading dash or a space is refused. The message quotes the
  // value unescaped, including the line feed after opus.
  const Case cases[] = {
      {"", "sonnet", "Invalid session key \"\""},
      {"a/b", "sonnet", "Invalid session key \"a/b\""},
      {"..", "sonnet", "Invalid session key \"..\""},
      {"a b", "sonnet", "Invalid session key \"a b\""},
      {"t1", "", "Unknown Claude Code model \"\""},
      {"t1", "--settings=/tmp/x.json", "Unknown Claude Code model \"--settings=/tmp/x.json\""},
      {"t1", "-p", "Unknown Claude Code model \"-p\""},
      {"t1", "sonnet --verbose", "Unknown Claude Code model \"sonnet --verbose\""},
      {"t1", "opus\n", "Unknown Claude Code model \"opus\n\""},
      {"t1", "a/b", "Unknown Claude Code model \"a/b\""},
  };
  auto claude = provider();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key + " " + c.model);
    EXPECT_EQ(reply(*claude, request(c.key, {user_turn("Hi")}, c.model)), std::vector{error(c.message)});
  }
  EXPECT_TRUE(starts().empty());
  // Not even the scratch folder exists, so the refusal comes before any work on disk.
  EXPECT_FALSE(fs::exists(scratch()));
  EXPECT_TRUE(claude_session_keys(claude->state()).empty());
}

TEST(ClaudeModelId, TheOfferedModelsAndFullIdsPass) {
  // Together with the refused ids above, these mark the border: dots, colons, underscores, square
  // brackets and inner hyphens pass, while a leading hyphen, a slash, a space or a line feed does
  // not.
  for (const char* model : {"opus", "sonnet", "haiku", "claude-sonnet-4-5", "claude-opus-4.1[1m]", "team:model_2"}) {
    EXPECT_TRUE(is_claude_model_id(model)) << model;
  }
}

TEST(StderrTail, KeepsTheLast8192Bytes) {
  StderrTail tail;
  const std::string written = digits(20'000);
  // This makes five pieces, four of 4096 bytes and one of 3616. The kept 8192 bytes are the last
  // two pieces plus the final 480 bytes of the third, so the tail has to cut inside a piece.
  // substr shortens the last piece by itself.
  for (std::size_t at = 0; at < written.size(); at += 4096) tail.append(std::string_view(written).substr(at, 4096));
  EXPECT_EQ(tail.bytes(), written.substr(written.size() - 8192));
}

TEST_F(ClaudeCodeStartTest, EndingsWithoutAResult) {
  struct Case {
    const char* name;
    nlohmann::json script;
    std::string message;
  };
  // The message quotes at most the last 500 characters of standard error: 2,000 bytes are quoted
  // from offset 1,500 and 20,000 from 19,500. White space around the tail is trimmed, and with
  // nothing left the colon goes too.
  const Case cases[] = {
      {"code 3 after 2,000 stderr characters",
       {{"steps", {{{"stderrBytes", 2000}}}}, {"exit", 3}},
       "Claude Code exited (code 3): " + digits(2000).substr(1500)},
      {"20,000 stderr bytes",
       {{"steps", {{{"stderrBytes", 20'000}}}}, {"exit", 1}},
       "Claude Code exited (code 1): " + digits(20'000).substr(19'500)},
      {"a trimmed tail", {{"steps", {{{"stderr", "\n  no credit left  \n"}}}}, {"exit", 2}},
       "Claude Code exited (code 2): no credit left"},
      {"a signal", {{"signal", 9}}, "Claude Code exited (killed by a signal)"},
      {"an empty tail", {{"exit", 0}}, "Claude Code exited (code 0)"},
      {"output closed, child lingering", {{"steps", {{{"closeStdout", true}}}}, {"hang", true}},
       "Claude Code exited (code unknown)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Only the lingering child is meant to outlast the wait for its exit; one that exits must
    // be seen exiting however slowly a loaded machine lets it.
    ClaudeCodeLimits limits = testing::short_claude_limits();
    limits.exit_wait = c.script.contains("hang") ? 200ms : 60s;
    auto claude = provider(limits);
    script({{"scripts", {c.script}}});
    EXPECT_EQ(reply(*claude, request("t1", {user_turn("Hi")})), std::vector{error(c.message)});
    // A child that ended without a result is not kept, whatever its exit code.
    EXPECT_TRUE(claude_session_keys(claude->state()).empty());
  }
}

TEST_F(ClaudeCodeStartTest, AnEndlessLineEndsTheOutput) {
  ClaudeCodeLimits limits = testing::short_claude_limits();
  limits.exit_wait = 200ms;
  // The cap is 1,048,576 bytes, far below the 20,000,000 the fake writes, so reading stops inside
  // the line. The output counts as ended there, and as no exit is seen within 200 ms the code is
  // reported as unknown.
  limits.max_line_bytes = std::size_t{1} << 20;
  auto claude = provider(limits);
  script({{"scripts", {{{"steps", {{{"stdoutBytes", 20'000'000}}}}, {"exit", 0}}}}});
  EXPECT_EQ(reply(*claude, request("t1", {user_turn("Hi")})),
            std::vector{error("Claude Code exited (code unknown)")});
}

TEST_F(ClaudeCodeStartTest, ALongLineBelowTheCapIsRead) {
  // This is more than a Linux pipe holds by default (65,536 bytes), so neither the message nor its
  // echo passes in one piece. Both directions have to cope with partial transfers.
  const std::string long_text(300'000, 'y');
  auto claude = provider();
  const auto events = reply(*claude, request("t1", {user_turn(long_text)}));
  EXPECT_EQ(testing::stored_text(events), long_text);
  EXPECT_EQ(events.back(), echo_done());
}

}  // namespace
}  // namespace ramifex::providers
