/*
 * Runs the Claude and Codex sign-in checks against fake programs in real child processes and
 * compares the state, path and message they return. A fixture test first writes the fake's reply
 * with answer(), then passes the check a context() whose environment leads the fake to that reply,
 * and may read back through log() what the fake was started with. The reply must be on disk before
 * the check starts. The last two tests call run_cli_with_timeout with /bin/sh directly, to pin
 * output decoding and the time limit.
 */
#include "core/providers/cli_status.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/support/eventually.hpp"
#include "tests/support/process_probe.hpp"
#include "tests/support/temp_dir.hpp"

namespace ramifex::providers {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ramifex::testing::eventually;
using ramifex::testing::read_file;
using ramifex::testing::TempDir;
using ramifex::testing::write_file;

const fs::path kFakeClaude = RAMIFEX_PEERS_DIR "/fake_claude";
const fs::path kFakeCodex = RAMIFEX_PEERS_DIR "/fake_codex";
// Differs from the own PATH set in context(), so the logged PATH tells which of the two the child
// received.
constexpr const char* kLoginPath = "/login/shell/bin:/usr/bin:/bin";
// Tests that run into the limit wait this long each time, so it is kept short; it must still leave
// a fake time to start and write its log.
constexpr auto kShortCheckLimit = std::chrono::milliseconds(1000);

// The variables a fake logs, whether set or not.
const std::vector<std::string> kWatched = {
    "PATH", "HOME", "ANTHROPIC_API_KEY", "ANTHROPIC_AUTH_TOKEN", "ANTHROPIC_BASE_URL",
    "CLAUDECODE", "OPENAI_API_KEY", "CODEX_API_KEY", "OPENAI_BASE_URL"};

// A temporary home with a scenario for the fakes and an environment that sets every variable
// a check must remove.
class CliCheckTest : public ::testing::Test {
 protected:
  // Replaces the whole scenario, so only the latest command has a reply. The log file stays the
  // same, and its entries add up over several checks in one test.
  void answer(const std::string& args, nlohmann::json command) {
    nlohmann::json scenario = {{"log", (dir_ / "log.jsonl").string()}, {"logEnv", kWatched}};
    scenario["commands"][args] = std::move(command);
    write_file(dir_ / "scenario.json", scenario.dump());
  }

  CliContext context(std::chrono::milliseconds limit = kCliLimit) const {
    rt::Environment environment;
    environment.set("HOME", (dir_ / "home").string())
        .set("PATH", (dir_ / "own-bin").string())
        .set("RAMIFEX_FAKE_SCENARIO", (dir_ / "scenario.json").string());
    // Starts at 2 because the first two names in kWatched are PATH and HOME, which already have
    // real values above. A new name put in front of them would shift this and overwrite one of the
    // two.
    for (std::size_t i = 2; i < kWatched.size(); ++i) environment.set(kWatched[i], "set-by-test");
    return CliContext{environment, kLoginPath, limit};
  }

  // Returns one entry per start of a fake, oldest first. A line that isn't valid JSON makes parse
  // throw and fails the test.
  std::vector<nlohmann::json> log() const {
    std::istringstream lines(read_file(dir_ / "log.jsonl"));
    std::vector<nlohmann::json> entries;
    for (std::string line; std::getline(lines, line);) entries.push_back(nlohmann::json::parse(line));
    return entries;
  }

  TempDir dir_;
};

// A successful check carries no message, only the path of the program that answered.
CliCheck ready(const fs::path& path) { return CliCheck{"", path, ProviderState::Ready}; }

TEST_F(CliCheckTest, ClaudeStatusTable) {
  struct Case {
    const char* name;
    nlohmann::json command;
    CliCheck expected;
  };
  const std::string unreadable =
      "Couldn't check Claude Code: unreadable output. Press Check again.";
  // Only the JSON on stdout decides: loggedIn true with exit status 3 is still Ready, while plain
  // text with exit status 1 is reported as unreadable, not as a failed exit. Whatever isn't an
  // object with a boolean loggedIn gives the same error.
  const Case cases[] = {
      {"signed in", {{"stdout", "{\"loggedIn\":true}\n"}}, ready(kFakeClaude)},
      {"signed in between blank lines", {{"stdout", "\n\n  {\"loggedIn\": true}  \n\n"}}, ready(kFakeClaude)},
      {"exit status and stderr are not looked at",
       {{"stdout", "{\"loggedIn\":true}"}, {"stderr", "warning"}, {"exit", 3}}, ready(kFakeClaude)},
      {"signed out", {{"stdout", "{\"loggedIn\":false}"}},
       {"Claude Code isn't signed in. Sign in from Models & keys.", kFakeClaude, ProviderState::SignedOut}},
      {"not JSON", {{"stdout", "Please log in\n"}, {"exit", 1}}, {unreadable, kFakeClaude, ProviderState::Error}},
      {"not a boolean", {{"stdout", "{\"loggedIn\":\"yes\"}"}}, {unreadable, kFakeClaude, ProviderState::Error}},
      {"no member", {{"stdout", "{}"}}, {unreadable, kFakeClaude, ProviderState::Error}},
      {"not an object", {{"stdout", "[true]"}}, {unreadable, kFakeClaude, ProviderState::Error}},
      {"nothing", {{"stdout", ""}}, {unreadable, kFakeClaude, ProviderState::Error}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    answer("auth status", c.command);
    EXPECT_EQ(check_claude_login(kFakeClaude, context()), c.expected);
  }
}

TEST_F(CliCheckTest, CodexStatusTable) {
  struct Case {
    const char* name;
    nlohmann::json command;
    CliCheck expected;
  };
  const std::string signed_out = "Codex isn't signed in. Sign in from Models & keys.";
  // Wraps a reason in the fixed sentence: "it exited with code 3" becomes "Couldn't check Codex:
  // it exited with code 3. Press Check again."
  auto failed = [](const std::string& reason) {
    return CliCheck{"Couldn't check Codex: " + reason + ". Press Check again.", kFakeCodex,
                    ProviderState::Error};
  };
  std::string accents;
  // Each "é" takes two bytes, so this is 420 bytes long. The expected cut keeps 200 characters, or
  // 400 bytes; a limit counted in bytes would keep only 100 of them.
  for (int i = 0; i < 210; ++i) accents += "\xC3\xA9";  // "é" 210 times
  std::string cut;
  for (int i = 0; i < 200; ++i) cut += "\xC3\xA9";
  // The words "not logged in" win over the exit status, in any case, and are looked for in stdout
  // followed directly by stderr: "not logged" plus " in" matches. Otherwise a nonzero exit is an
  // error that quotes the first line that isn't blank, trimmed, so "\n  boom  \n" yields "(boom)".
  // A death by signal has no exit code and gets its own wording.
  const Case cases[] = {
      {"signed in", {{"stdout", "Logged in using ChatGPT\n"}}, ready(kFakeCodex)},
      {"signed out, any case, any exit", {{"stdout", "Not logged in\n"}, {"exit", 1}},
       {signed_out, kFakeCodex, ProviderState::SignedOut}},
      {"signed out said on stderr of a success", {{"stderr", "NOT LOGGED IN"}},
       {signed_out, kFakeCodex, ProviderState::SignedOut}},
      {"the words may span stdout and stderr", {{"stdout", "not logged"}, {"stderr", " in"}, {"exit", 1}},
       {signed_out, kFakeCodex, ProviderState::SignedOut}},
      {"failure with a line on stderr", {{"stderr", "\n  boom  \n"}, {"exit", 2}},
       failed("it exited with code 2 (boom)")},
      {"failure without output", {{"exit", 3}}, failed("it exited with code 3")},
      {"the first line that is not blank, without its carriage return",
       {{"stdout", "  \r\nfirst\r\nsecond\n"}, {"exit", 1}}, failed("it exited with code 1 (first)")},
      {"the line is cut to 200 characters", {{"stderr", accents}, {"exit", 1}},
       failed("it exited with code 1 (" + cut + ")")},
      {"ended by a signal", {{"stdout", "bye"}, {"signal", 9}}, failed("it stopped unexpectedly (bye)")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    answer("login status", c.command);
    EXPECT_EQ(check_codex_login(kFakeCodex, context()), c.expected);
  }
}

TEST_F(CliCheckTest, StatusCommandsRunCleanedOfApiKeyVariables) {
  answer("auth status", {{"stdout", "{\"loggedIn\":true}"}});
  ASSERT_EQ(check_claude_login(kFakeClaude, context()).state, ProviderState::Ready);
  // Has to wait until the Claude check is done, since it overwrites the scenario that check reads.
  answer("login status", {{"stdout", "Logged in"}});
  ASSERT_EQ(check_codex_login(kFakeCodex, context()).state, ProviderState::Ready);

  const auto entries = log();
  ASSERT_EQ(entries.size(), 2u);
  const nlohmann::json& claude = entries[0];
  // The logged arguments leave out the program's own name.
  EXPECT_EQ(claude["argv"], nlohmann::json({"auth", "status"}));
  EXPECT_EQ(claude["env"]["PATH"], kLoginPath);
  EXPECT_EQ(claude["env"]["HOME"], (dir_ / "home").string());
  for (const char* gone : {"ANTHROPIC_API_KEY", "ANTHROPIC_AUTH_TOKEN", "ANTHROPIC_BASE_URL", "CLAUDECODE"}) {
    EXPECT_TRUE(claude["env"][gone].is_null()) << gone;
  }
  // Each check removes only the variables of its own agent, so the other agent's key passes
  // through.
  EXPECT_EQ(claude["env"]["OPENAI_API_KEY"], "set-by-test");

  const nlohmann::json& codex = entries[1];
  EXPECT_EQ(codex["argv"], nlohmann::json({"login", "status"}));
  EXPECT_EQ(codex["env"]["PATH"], kLoginPath);
  EXPECT_TRUE(codex["env"]["OPENAI_API_KEY"].is_null());
  EXPECT_TRUE(codex["env"]["CODEX_API_KEY"].is_null());
  EXPECT_EQ(codex["env"]["OPENAI_BASE_URL"], "set-by-test");  // only sign-in and app-server lose it
  EXPECT_EQ(codex["env"]["ANTHROPIC_API_KEY"], "set-by-test");
}

TEST_F(CliCheckTest, WithoutLoginPathTheOwnPathIsKept) {
  answer("auth status", {{"stdout", "{\"loggedIn\":true}"}});
  CliContext without = context();
  // With no login path the child's PATH is the one from the context's environment, here own-bin.
  without.login_path.reset();
  ASSERT_EQ(check_claude_login(kFakeClaude, without).state, ProviderState::Ready);
  EXPECT_EQ(log().at(0)["env"]["PATH"], (dir_ / "own-bin").string());
}

TEST_F(CliCheckTest, HangingStatusCommandIsKilledAtTheLimit) {
  answer("auth status", {{"hang", true}});
  EXPECT_EQ(check_claude_login(kFakeClaude, context(kShortCheckLimit)),
            (CliCheck{"Couldn't check Claude Code: it took too long to answer. Press Check again.",
                      kFakeClaude, ProviderState::Error}));
  // This fake has a signed-in reply to give but doesn't exit. The result must still be the
  // timeout, because output counts only once the program has ended.
  answer("login status", {{"stdout", "Logged in"}, {"hang", true}});
  EXPECT_EQ(check_codex_login(kFakeCodex, context(kShortCheckLimit)).detail,
            "Couldn't check Codex: it took too long to answer. Press Check again.");
  // Both checks wrote to the same log, so this covers the Claude and the Codex fake. Waiting for
  // each pid to be reaped shows that the timeout leaves neither a running process nor a zombie.
  for (const nlohmann::json& entry : log()) {
    const pid_t pid = entry["pid"];
    EXPECT_TRUE(eventually([&] { return ramifex::testing::reaped_by_us(pid); })) << "fake " << pid << " left behind";
  }
}

TEST_F(CliCheckTest, ProgramsThatCannotRun) {
  write_file(dir_ / "not-executable", "#!/bin/sh\n");
  ASSERT_EQ(::chmod((dir_ / "not-executable").c_str(), 0644), 0);
  const std::string not_installed =
      "Claude Code isn't installed. Models & keys shows how to install it, then press Check again.";
  // A missing file counts as not installed and gives no path. A file that exists but can't be
  // started is an Error and keeps its path, as the checks below show.
  EXPECT_EQ(check_claude_login(dir_ / "missing", context()),
            (CliCheck{not_installed, std::nullopt, ProviderState::NotInstalled}));
  if (::geteuid() != 0) {
    EXPECT_EQ(check_claude_login(dir_ / "not-executable", context()),
              (CliCheck{"Couldn't check Claude Code: couldn't start it (permission denied). Press Check again.",
                        dir_ / "not-executable", ProviderState::Error}));
  }
  // A folder cannot be run by anyone, root included.
  fs::create_directories(dir_ / "folder");
  EXPECT_EQ(check_codex_login(dir_ / "folder", context()),
            (CliCheck{"Couldn't check Codex: couldn't start it (permission denied). Press Check again.",
                      dir_ / "folder", ProviderState::Error}));
}

TEST_F(CliCheckTest, ProgramIsSearchedForWithoutOverride) {
  // These folders are absolute and searched whatever HOME and PATH say, so a real codex there
  // would be found in place of the expected NotInstalled.
  for (const char* fixed : {"/opt/homebrew/bin/codex", "/usr/local/bin/codex"}) {
    if (fs::exists(fixed)) GTEST_SKIP() << fixed << " is installed on this machine";
  }
  CliContext searched = context();
  // The folder doesn't exist yet, so the first check finds nothing. The same context is used again
  // after the folder is made, which shows that a failed search isn't remembered.
  searched.login_path = (dir_ / "login-bin").string();
  EXPECT_EQ(check_codex_login(std::nullopt, searched),
            (CliCheck{"Codex isn't installed. Models & keys shows how to install it, then press Check again.",
                      std::nullopt, ProviderState::NotInstalled}));

  fs::create_directories(dir_ / "login-bin");
  // The link must be called codex, the name the search looks for. The expected path below is the
  // link's own, not that of the fake it points to.
  fs::create_symlink(kFakeCodex, dir_ / "login-bin" / "codex");
  answer("login status", {{"stdout", "Logged in"}});
  EXPECT_EQ(check_codex_login(std::nullopt, searched), ready(dir_ / "login-bin" / "codex"));
}

TEST(CliRun, OutputIsDecodedAndTheStatusKept) {
  const std::string_view none[] = {"UNUSED"};
  // The doubled backslash leaves \377 for the shell's printf, which writes the byte 0xFF. That
  // byte can't occur in UTF-8.
  auto output = run_cli_with_timeout("/bin/sh", {"-c", "printf 'a\\377b'; printf 'err' >&2; exit 4"}, none,
                                     CliContext{rt::process_environment(), std::nullopt, kCliLimit});
  ASSERT_TRUE(output.has_value());
  // The bad byte comes back as U+FFFD, encoded EF BF BD. The literal is split before "b" because b
  // is a hex digit and would otherwise be read as part of the \xBD escape.
  EXPECT_EQ(*output, (CliOutput{"a\xEF\xBF\xBD" "b", "err", 4, false}));
}

TEST(CliRun, OutputHeldOpenPastTheExitCountsAsTooLong) {
  // The program exits but leaves a process holding its output open until the test ends it.
  TempDir dir;
  const fs::path holder = dir / "holder";
  // The argument after the -c script becomes $0, so the shell writes the pid of its background
  // sleep into the holder file. The sleep inherits the output pipes, so they don't reach their end
  // when the shell exits with 0.
  auto output = run_cli_with_timeout("/bin/sh", {"-c", "sleep 1000 & echo $! > \"$0\"; exit 0", holder.string()}, {},
                                     CliContext{rt::process_environment(), std::nullopt, kShortCheckLimit});
  // The exit status 0 is not enough: waiting for the end of the output runs into the limit and is
  // reported like a program that hangs.
  EXPECT_EQ(output, std::unexpected(CliRunFailure(std::string(kTookTooLongReason))));
  const std::string pid = read_file(holder);
  // Stops here if no pid was written, since std::stoi throws on empty text. The newline that echo
  // adds does no harm, as stoi stops at it.
  ASSERT_FALSE(pid.empty());
  ::kill(std::stoi(pid), SIGKILL);
}

}  // namespace
}  // namespace ramifex::providers
