// The reply child as the application starts it: the process environment taken at start-up,
// the login shell's PATH, and none of the variables that would switch Claude Code to an API key.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include <nlohmann/json.hpp>

#include "core/providers/claude_code.hpp"
#include "core/providers/shell_env.hpp"
#include "tests/support/claude_code_fixture.hpp"
#include "tests/support/running_reply.hpp"

namespace ramifex::providers {
namespace {

// Runs one reply with application_cli_context() in place of a hand-built context, and reads from
// the fake's log which environment the child received. The order matters: the variables are set
// first, then rt::prepare_process() runs, and only then is the context asked for. The fake login
// shell supplies the PATH.
TEST(ClaudeCodeApplicationContext, TheChildGetsTheLoginPathAndLosesTheApiVariables) {
  ramifex::testing::TempDir dir;
  const std::string own_path = (dir / "own-bin").string() + ":/usr/bin:/bin";
  ::setenv("SHELL", RAMIFEX_SOURCE_DIR "/tests/peers/fake_login_shell", 1);
  ::setenv("FAKE_SHELL_MODE", "profile", 1);
  ::setenv("PATH", own_path.c_str(), 1);
  ::setenv("HOME", (dir / "home").c_str(), 1);
  // They are given a value here so that a null in the log proves they were removed, not that they
  // were never set.
  for (const char* name : {"ANTHROPIC_API_KEY", "ANTHROPIC_AUTH_TOKEN", "ANTHROPIC_BASE_URL", "CLAUDECODE"}) {
    ::setenv(name, "set-by-test", 1);
  }
  ::setenv("RAMIFEX_FAKE_SCENARIO", (dir / "scenario.json").c_str(), 1);
  ramifex::testing::write_file(
      dir / "scenario.json",
      nlohmann::json({{"log", (dir / "log.jsonl").string()},
                      {"logEnv", {"PATH", "HOME", "ANTHROPIC_API_KEY", "ANTHROPIC_AUTH_TOKEN", "ANTHROPIC_BASE_URL",
                                  "CLAUDECODE"}}})
          .dump());
  rt::prepare_process();

  ClaudeCodeProvider claude(ClaudeCodeSetup{RAMIFEX_PEERS_DIR "/fake_claude", dir / "cli-scratch",
                                            application_cli_context(), {}});
  engine::TurnRequest request{"t1", "sonnet", "Be brief.", {ramifex::testing::user_turn("Hi")}, false};
  ramifex::testing::RunningReply running(claude, request);
  const auto events = running.rest();
  // Calling back() on an empty vector is undefined, so an empty reply has to stop the test here.
  ASSERT_FALSE(events.empty());
  EXPECT_TRUE(std::holds_alternative<engine::StreamEvent::Done>(events.back().value));

  const std::string log = ramifex::testing::read_file(dir / "log.jsonl");
  // The log holds one JSON object per line and the start comes first, so only the text up to the
  // first line feed is parsed.
  const auto start = nlohmann::json::parse(log.substr(0, log.find('\n')));
  // The prefix shows that the login shell was asked, and the remainder that it built on the PATH
  // set above.
  EXPECT_EQ(start["env"]["PATH"], "/profile/bin:" + own_path);
  EXPECT_EQ(start["env"]["HOME"], (dir / "home").string());
  for (const char* name : {"ANTHROPIC_API_KEY", "ANTHROPIC_AUTH_TOKEN", "ANTHROPIC_BASE_URL", "CLAUDECODE"}) {
    EXPECT_TRUE(start["env"][name].is_null()) << name;
  }
}

}  // namespace
}  // namespace ramifex::providers
