/*
 * Checks what prepare_codex_home leaves on disk, prints to stderr and passes to the app-server it
 * starts. A test plants files or links in a temporary settings folder, calls start(), and then
 * inspects the folder, the captured stderr and the fake's log of its own starts. start() releases
 * the server when it returns, so the later checks look at what remained, not at a running child.
 * Failures come back as text, and the tests compare that text because it is meant for the user.
 */
#include "core/providers/codex_home.hpp"

#include <gtest/gtest.h>

#include "tests/support/eventually.hpp"
#include "tests/support/fake_codex_fixture.hpp"
#include "tests/support/process_probe.hpp"

namespace ramifex::providers {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::FakeCodex;
using testing::read_file;
using testing::write_file;

// Holds the fake and the results of the latest start. stderr_ is replaced by each start(), so it
// has to be checked before the next one.
class CodexHomeTest : public ::testing::Test {
 protected:
  // Prepares and starts, then releases the app-server (which kills it); the error text on failure.
  std::expected<void, std::string> start(const CodexHomePaths& paths) {
    ::testing::internal::CaptureStderr();
    auto server = prepare_codex_home(paths, fake_.context());
    // Fetched before the error check, so that a failed start ends the capture too; GoogleTest
    // permits one stderr capture at a time.
    stderr_ = ::testing::internal::GetCapturedStderr();
    if (!server) return std::unexpected(server.error());
    pids_.push_back(server->child.pid());
    // The server is released on return, which kills the child. Without this wait a first start
    // could be killed before the fake had logged itself, and the tests reading starts() would find
    // nothing.
    EXPECT_TRUE(testing::eventually([&] { return !fake_.starts().empty(); }));
    return {};
  }
  std::expected<void, std::string> start() { return start(fake_.paths()); }

  fs::path settings() const { return fake_.paths().settings_folder; }
  // The user's own sign-in file, which the link in the settings folder has to point to.
  fs::path target() const { return fake_.paths().user_folder / "auth.json"; }

  FakeCodex fake_;
  std::string stderr_;
  std::vector<pid_t> pids_;
};

TEST_F(CodexHomeTest, WritesTheFixedConfigurationAndLinksTheSignIn) {
  ASSERT_TRUE(start());
  // The file is compared with the constant below, and that check would follow any change to the
  // constant. The fixed size and line count make such a change show up.
  EXPECT_EQ(kCodexConfigToml.size(), 530u);
  EXPECT_EQ(std::count(kCodexConfigToml.begin(), kCodexConfigToml.end(), '\n'), 28);
  EXPECT_EQ(read_file(settings() / "config.toml"), kCodexConfigToml);
  EXPECT_EQ(fs::read_symlink(settings() / "auth.json"), target());
  // symlink_status looks at the entry itself, so a leftover link whose target is missing would be
  // noticed as well.
  EXPECT_FALSE(fs::exists(fs::symlink_status(settings() / ".config.toml.tmp")));
  EXPECT_FALSE(fs::exists(fs::symlink_status(settings() / ".auth.json.tmp")));
  EXPECT_EQ(stderr_, "");

  const json entry = fake_.starts().at(0);
  EXPECT_EQ(entry["argv"], json::array({"app-server"}));
  // The child reports its folder with links resolved, so the expected path is resolved the same
  // way.
  EXPECT_EQ(fs::path(entry["cwd"].get<std::string>()), fs::canonical(fake_.paths().working_folder));
  EXPECT_EQ(entry["config.toml"], std::string(kCodexConfigToml));
  EXPECT_EQ(entry["auth.json"], target().string());
  const json env = entry["env"];
  EXPECT_EQ(env["CODEX_HOME"], settings().string());
  EXPECT_EQ(env["PATH"], "/login/shell/bin:/usr/bin:/bin");
  // env is const, and reading a key from a const json requires the key to exist; the fake
  // therefore logs null for these variables. They must not reach the app-server, while an
  // unrelated variable passes through.
  EXPECT_EQ(env["OPENAI_API_KEY"], nullptr);
  EXPECT_EQ(env["CODEX_API_KEY"], nullptr);
  EXPECT_EQ(env["OPENAI_BASE_URL"], nullptr);
  EXPECT_EQ(env["KEPT_BY_RAMIFEX"], "kept");
}

TEST_F(CodexHomeTest, RepairsAnEditedFolderOnTheNextStart) {
  ASSERT_TRUE(start());
  write_file(settings() / "config.toml", "approval_policy = \"on-request\"\n");
  write_file(settings() / "AGENTS.md", "be someone else");
  // A folder with something inside, so that removing it has to be recursive.
  fs::create_directories(settings() / "AGENTS.override.md" / "inner");
  // Stands for the app-server's own data, which a repair must leave alone.
  write_file(settings() / "sessions" / "kept.jsonl", "the app-server's own");
  ASSERT_TRUE(start());
  EXPECT_EQ(read_file(settings() / "config.toml"), kCodexConfigToml);
  EXPECT_FALSE(fs::exists(fs::symlink_status(settings() / "AGENTS.md")));
  EXPECT_FALSE(fs::exists(fs::symlink_status(settings() / "AGENTS.override.md")));
  EXPECT_EQ(read_file(settings() / "sessions" / "kept.jsonl"), "the app-server's own");
  // Holds the second start's output alone. Removals are reported in this order, while the edited
  // config.toml is rewritten without a message.
  EXPECT_EQ(stderr_, "Ramifex: removed " + (settings() / "AGENTS.md").string() + " from its Codex home\n" +
                         "Ramifex: removed " + (settings() / "AGENTS.override.md").string() + " from its Codex home\n");
}

TEST_F(CodexHomeTest, LinksPlantedAtTheConfigurationAreNeverWrittenThrough) {
  const fs::path outside = fake_.root() / "outside.txt";
  write_file(outside, "precious");
  fs::create_directories(settings());
  // Planted at the temporary name used for config.toml. Opening it for writing would follow the
  // link and overwrite the file outside.
  fs::create_symlink(outside, settings() / ".config.toml.tmp");
  ASSERT_TRUE(start());
  // A hard link shares its contents with the outside file and does not show up as a link, so
  // writing into the existing entry would change both. Creating it also requires the name to be
  // free, which the first start must have seen to.
  fs::create_hard_link(outside, settings() / ".config.toml.tmp");
  ASSERT_TRUE(start());
  EXPECT_EQ(read_file(outside), "precious");
  EXPECT_EQ(read_file(settings() / "config.toml"), kCodexConfigToml);
}

TEST_F(CodexHomeTest, SignInLinkCases) {
  const fs::path link = settings() / "auth.json";
  struct Case {
    const char* name;
    // Runs inside the loop, after the folder has been emptied, not while the table is built.
    std::function<void()> plant;
    std::string expected_stderr;
  };
  // This file is not created, so the link to it dangles; the case works only if the link itself is
  // read and not its target.
  const std::string elsewhere = (fake_.root() / "elsewhere.json").string();
  const Case cases[] = {
      {"absent, the user not signed in yet", [] {}, ""},
      {"already right", [&] { fs::create_symlink(target(), link); }, ""},
      {"a link elsewhere", [&] { fs::create_symlink(elsewhere, link); },
       "Ramifex: " + link.string() + " pointed somewhere other than " + target().string() + "; relinking it\n"},
      {"a file", [&] { write_file(link, "{}"); },
       "Ramifex: " + link.string() + " was a file instead of a link to " + target().string() +
           " (the logins may have drifted); replacing it with the link\n"},
      {"a folder", [&] { fs::create_directories(link / "inner"); },
       "Ramifex: " + link.string() + " was a folder instead of a link to " + target().string() +
           " (the logins may have drifted); replacing it with the link\n"},
  };
  for (const Case& c : cases) {
    // Starts each case from an empty folder, so that the link left by the previous case does not
    // count as "already right".
    fs::remove_all(settings());
    fs::create_directories(settings());
    c.plant();
    ASSERT_TRUE(start()) << c.name;
    EXPECT_EQ(stderr_, c.expected_stderr) << c.name;
    EXPECT_EQ(fs::read_symlink(link), target()) << c.name;
    // The user is not signed in throughout, so the link dangles and is still correct. Preparing
    // the folder must not create the user's file, not even from the "{}" found in the file case.
    EXPECT_FALSE(fs::exists(target())) << c.name;
  }
}

TEST_F(CodexHomeTest, RefusesTheUsersOwnFolderAndLeavesItUntouched) {
  CodexHomePaths same = fake_.paths();
  same.user_folder = same.settings_folder;
  CodexHomePaths linked = fake_.paths();
  // The settings folder must exist before it can be reached through the link. This second case has
  // two different path texts for one folder, so comparing texts would miss it.
  fs::create_directories(linked.settings_folder);
  fs::create_symlink(linked.settings_folder, fake_.root() / "link-to-home");
  linked.user_folder = fake_.root() / "link-to-home";
  write_file(settings() / "AGENTS.md", "the user's own");
  write_file(settings() / "config.toml", "mine");

  for (const CodexHomePaths& paths : {same, linked}) {
    auto started = start(paths);
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error(), "Couldn't prepare Ramifex's Codex settings in " + settings().string() +
                                   ": Ramifex's Codex settings folder " + settings().string() +
                                   " is your own Codex folder; Ramifex won't change it");
  }
  EXPECT_EQ(read_file(settings() / "AGENTS.md"), "the user's own");
  EXPECT_EQ(read_file(settings() / "config.toml"), "mine");
  // The refusal comes before the launch, so the fake has no start in its log.
  EXPECT_TRUE(fake_.starts().empty());
}

TEST_F(CodexHomeTest, StartFailures) {
  CodexHomePaths missing = fake_.paths();
  missing.program = fake_.root() / "no-codex";
  auto started = start(missing);
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error(), "Couldn't start Codex at " + missing.program.string() +
                                 ": No such file or directory (os error 2). Is it installed?");

  CodexHomePaths blocked = fake_.paths();
  // A plain file cannot have children, so a path below it fails even for root, whom permission
  // bits would not stop.
  write_file(fake_.root() / "a-file", "");
  blocked.working_folder = fake_.root() / "a-file" / "codex";
  started = start(blocked);
  ASSERT_FALSE(started);
  // The system's reason in the middle is left open; the fixed beginning and end are checked.
  EXPECT_TRUE(started.error().starts_with("Couldn't start Codex at ")) << started.error();
  EXPECT_TRUE(started.error().ends_with(". Is it installed?")) << started.error();

  CodexHomePaths unwritable = fake_.paths();
  write_file(fake_.root() / "b-file", "");
  // The same obstacle at the settings folder is reported as a failed preparation instead of a
  // failed start.
  unwritable.settings_folder = fake_.root() / "b-file" / "codex-home";
  started = start(unwritable);
  ASSERT_FALSE(started);
  EXPECT_TRUE(started.error().starts_with("Couldn't prepare Ramifex's Codex settings in " +
                                          unwritable.settings_folder.string() + ": "))
      << started.error();
}

TEST_F(CodexHomeTest, AReleasedAppServerIsKilledAndReaped) {
  pid_t pid = -1;
  {
    auto server = prepare_codex_home(fake_.paths(), fake_.context());
    ASSERT_TRUE(server);
    // Copied out while the server exists; the end of this block releases it.
    pid = server->child.pid();
  }
  EXPECT_TRUE(testing::eventually([&] { return testing::reaped_by_us(pid); }));
}

TEST_F(CodexHomeTest, StderrTailKeepsTheLastBytes) {
  CodexStderrTail tail;
  // With a limit of 8192 bytes, 8000 + 300 = 8300 bytes are 108 too many. The oldest 108 go,
  // leaving 7892 a's followed by the 300 b's, so the front is still an 'a'.
  tail.append(std::string(8000, 'a'));
  tail.append(std::string(300, 'b'));
  const std::string kept = tail.bytes();
  EXPECT_EQ(kept.size(), kCodexStderrTailBytes);
  EXPECT_EQ(kept.substr(kept.size() - 300), std::string(300, 'b'));
  EXPECT_EQ(kept.front(), 'a');
}

}  // namespace
}  // namespace ramifex::providers
