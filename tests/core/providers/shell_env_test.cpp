#include "core/providers/shell_env.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/support/eventually.hpp"
#include "tests/support/process_probe.hpp"
#include "tests/support/temp_dir.hpp"

namespace ramifex::providers {
namespace {

using namespace std::chrono_literals;
using ramifex::testing::eventually;
using ramifex::testing::read_file;
using ramifex::testing::TempDir;

const std::string kFakeShell = RAMIFEX_SOURCE_DIR "/tests/peers/fake_login_shell";
constexpr auto kShortShellLimit = 3s;

TEST(LoginShellPath, MarkedTextTable) {
  struct Case {
    const char* name;
    std::string output;
    std::optional<std::string> expected;
  };
  const std::string start(kPathStartMarker);
  const std::string end(kPathEndMarker);
  const Case cases[] = {
      {"plain", start + "/usr/bin:/bin" + end, "/usr/bin:/bin"},
      {"banners around", "Hello\n" + start + "/a" + end + "\nbye\n", "/a"},
      {"end marker before the start", end + start + "/a" + end, "/a"},
      {"first end after the first start", start + "/a" + end + start + "/b" + end, "/a"},
      {"nothing between", start + end, std::nullopt},
      {"no start", "/a" + end, std::nullopt},
      {"no end", start + "/a", std::nullopt},
      {"nothing at all", "", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(path_between_markers(c.output), c.expected);
  }
  EXPECT_EQ(kLoginShellCommand,
            R"(printf "%s%s%s" __RAMIFEX_PATH_START__ "$PATH" __RAMIFEX_PATH_END__)");
}

class FakeShell : public ::testing::Test {
 protected:
  rt::Environment environment(const std::string& mode) const {
    rt::Environment environment;
    environment.set("SHELL", kFakeShell)
        .set("FAKE_SHELL_MODE", mode)
        .set("FAKE_SHELL_LOG", (dir_ / "shell.log").string())
        .set("HOME", (dir_ / "home").string())
        .set("PATH", kShellPath);
    return environment;
  }

  // The log's lines that start with `word`, without it.
  std::vector<std::string> logged(const std::string& word) const {
    std::istringstream log(read_file(dir_ / "shell.log"));
    std::vector<std::string> found;
    for (std::string line; std::getline(log, line);) {
      if (line.starts_with(word + " ")) found.push_back(line.substr(word.size() + 1));
    }
    return found;
  }

  static constexpr const char* kShellPath = "/fake/login/bin:/usr/bin:/bin";
  TempDir dir_;
};

TEST_F(FakeShell, AnswerByShellBehaviour) {
  struct Case {
    const char* mode;
    std::optional<std::string> expected;
    std::vector<std::string> starts;  // the flags the shell was started with
  };
  const Case cases[] = {
      {"plain", kShellPath, {"-ilc"}},
      {"banners", kShellPath, {"-ilc"}},
      {"no-markers", std::nullopt, {"-ilc", "-lc"}},
      {"empty-path", std::nullopt, {"-ilc", "-lc"}},
      {"hang-interactive", kShellPath, {"-ilc", "-lc"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    std::filesystem::remove(dir_ / "shell.log");
    EXPECT_EQ(init_login_shell_path(environment(c.mode), kShortShellLimit), c.expected);
    std::vector<std::string> flags;
    for (const std::string& start : logged("start")) flags.push_back(start.substr(0, start.find(' ')));
    EXPECT_EQ(flags, c.starts);
  }
}

TEST_F(FakeShell, HangingShellIsKilledWithItsWholeGroup) {
  EXPECT_EQ(init_login_shell_path(environment("grandchild"), kShortShellLimit), std::nullopt);
  std::vector<pid_t> left;
  for (const std::string& start : logged("start")) left.push_back(std::stoi(start.substr(start.find(' ') + 1)));
  for (const std::string& grandchild : logged("grandchild")) left.push_back(std::stoi(grandchild));
  ASSERT_EQ(left.size(), 4u);  // two shells, one grandchild each
  for (pid_t pid : left) {
    SCOPED_TRACE(pid);
    // Shells are reaped by the probe; orphaned grandchildren are the init process's to reap,
    // so gone or a zombie is enough.
    EXPECT_TRUE(eventually([&] { return ramifex::testing::ended(pid); }));
  }
}

TEST_F(FakeShell, ShellThatCannotStartGivesNone) {
  rt::Environment broken = environment("plain");
  broken.set("SHELL", (dir_ / "no-such-shell").string());
  EXPECT_EQ(init_login_shell_path(broken, kShortShellLimit), std::nullopt);
}

TEST_F(FakeShell, WithoutShellVariableTheSystemShellAnswers) {
  rt::Environment environment = this->environment("plain");
  environment.remove("SHELL");
  EXPECT_NE(init_login_shell_path(environment), std::nullopt);
  EXPECT_TRUE(logged("start").empty());  // the fake was not asked
}

TEST(AgentEnvironment, SetsPathWhenKnownAndRemovesVariables) {
  rt::Environment base;
  base.set("PATH", "/own/bin").set("ANTHROPIC_API_KEY", "secret").set("HOME", "/home/u");
  const std::string_view removed[] = {"ANTHROPIC_API_KEY", "NOT_SET"};

  const rt::Environment with_login = agent_environment(base, "/login/bin", removed);
  EXPECT_EQ(with_login.get("PATH"), "/login/bin");
  EXPECT_EQ(with_login.get("ANTHROPIC_API_KEY"), std::nullopt);
  EXPECT_EQ(with_login.get("HOME"), "/home/u");

  const rt::Environment without_login = agent_environment(base, std::nullopt, removed);
  EXPECT_EQ(without_login.get("PATH"), "/own/bin");
  EXPECT_EQ(without_login.get("ANTHROPIC_API_KEY"), std::nullopt);
}

}  // namespace
}  // namespace ramifex::providers
