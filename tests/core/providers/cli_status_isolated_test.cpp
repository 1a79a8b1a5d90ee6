// Sets the process environment before the application's first look at it, as a user's session
// would: a login shell whose start-up files change PATH, and API-key variables that the agents'
// status commands must not see.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "core/providers/cli_status.hpp"
#include "core/providers/shell_env.hpp"
#include "tests/support/temp_dir.hpp"

namespace ramifex::providers {
namespace {

using ramifex::testing::read_file;
using ramifex::testing::write_file;

TEST(ApplicationCliContext, StatusChecksGetTheLoginPathAndLoseApiKeys) {
  ramifex::testing::TempDir dir;
  const std::string own_path = (dir / "own-bin").string() + ":/usr/bin:/bin";
  ::setenv("SHELL", RAMIFEX_SOURCE_DIR "/tests/peers/fake_login_shell", 1);
  ::setenv("FAKE_SHELL_MODE", "profile", 1);
  ::setenv("FAKE_SHELL_LOG", (dir / "shell.log").c_str(), 1);
  ::setenv("PATH", own_path.c_str(), 1);
  ::setenv("HOME", (dir / "home").c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
  ::setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
  ::setenv("XDG_CACHE_HOME", (dir / "cache").c_str(), 1);
  ::setenv("ANTHROPIC_API_KEY", "sk-test", 1);
  ::setenv("CLAUDECODE", "1", 1);
  ::setenv("RAMIFEX_FAKE_SCENARIO", (dir / "scenario.json").c_str(), 1);
  // The fake answers "auth status" with loggedIn false, hence SignedOut below, and logs the four
  // listed variables at each start.
  write_file(dir / "scenario.json",
             nlohmann::json({{"log", (dir / "log.jsonl").string()},
                             {"logEnv", {"PATH", "ANTHROPIC_API_KEY", "CLAUDECODE", "HOME"}},
                             {"commands", {{"auth status", {{"stdout", "{\"loggedIn\":false}"}}}}}})
                 .dump());
  // Keep this below the setenv calls and above the first check, or the checks may not see the
  // values set here.
  rt::prepare_process();

  // Giving the program's path leaves the login-shell PATH to show up in the child's environment
  // only.
  const std::optional<std::filesystem::path> fake = std::filesystem::path(RAMIFEX_PEERS_DIR "/fake_claude");
  // The same check runs twice on purpose: two agent starts against a single shell start show that
  // the login path is cached.
  EXPECT_EQ(check_claude_login(fake, application_cli_context()).state, ProviderState::SignedOut);
  EXPECT_EQ(check_claude_login(fake, application_cli_context()).state, ProviderState::SignedOut);

  // In this mode the fake shell puts /profile/bin in front of the PATH it was given.
  const std::string login_path = "/profile/bin:" + own_path;
  EXPECT_EQ(cached_login_shell_path(), login_path);
  std::istringstream lines(read_file(dir / "log.jsonl"));
  int starts = 0;
  for (std::string line; std::getline(lines, line); ++starts) {
    const auto entry = nlohmann::json::parse(line);
    // The entry is const, where operator[] needs the key to exist, so each name read here must
    // also be in logEnv above.
    EXPECT_EQ(entry["env"]["PATH"], login_path);
    EXPECT_EQ(entry["env"]["HOME"], (dir / "home").string());
    EXPECT_TRUE(entry["env"]["ANTHROPIC_API_KEY"].is_null());
    EXPECT_TRUE(entry["env"]["CLAUDECODE"].is_null());
  }
  // Without this count an empty log would skip the loop and pass unnoticed.
  EXPECT_EQ(starts, 2);
  // The login shell was asked once for both checks.
  const std::string shell_log = read_file(dir / "shell.log");
  // The shell's log gains one line per start, so newlines count starts.
  EXPECT_EQ(std::count(shell_log.begin(), shell_log.end(), '\n'), 1) << shell_log;
}

}  // namespace
}  // namespace ramifex::providers
