/*
 * Plants small programs in a temporary folder tree, calls find_cli and compares the returned path
 * with the one the case expects. The login-shell path goes in as an argument, while the own PATH
 * and HOME go in through an rt::Environment filled by the test. The table pins the search order,
 * which is login-shell folders, then the own PATH, then the fixed folders, along with what is
 * passed over on the way. The separate tests cover relative entries, the differing execute-bit
 * rules and a name with a NUL byte.
 */
#include "core/providers/cli_locate.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "tests/support/temp_dir.hpp"

namespace ramifex::providers {
namespace {

namespace fs = std::filesystem;
using ramifex::testing::TempDir;
using ramifex::testing::write_file;

// A name no real system folder holds, so /usr/local/bin and /opt/homebrew/bin never answer.
constexpr std::string_view kProgram = "ramifex-test-agent";

// A temporary tree with a login-shell PATH folder, an own PATH folder and a home folder.
struct Tree {
  // Must stay the first member, since the paths below are initialised from it in order of
  // declaration.
  TempDir dir;
  fs::path login = dir / "login";
  fs::path own = dir / "own";
  fs::path other = dir / "other";
  fs::path home = dir / "home";

  // Returns the full path, so a case can plant a file and name it as the expected hit in one step.
  // The chmod makes the mode exact, because the umask does not apply to it.
  fs::path program(const fs::path& folder, mode_t mode = 0755) const {
    const fs::path path = folder / kProgram;
    write_file(path, "#!/bin/sh\n");
    EXPECT_EQ(::chmod(path.c_str(), mode), 0);
    return path;
  }
  void link(const fs::path& at, const fs::path& target) const {
    fs::create_directories(at.parent_path());
    fs::create_symlink(target, at);
  }
};

TEST(FindCli, SearchOrderTable) {
  struct Case {
    const char* name;
    // Builds the tree; returns the expected hit (empty for none).
    std::function<fs::path(Tree&)> build;
    // An empty optional means no login-shell path is passed at all; for own_path it means PATH
    // stays unset.
    std::function<std::optional<std::string>(const Tree&)> login_path;
    std::function<std::optional<std::string>(const Tree&)> own_path;
    bool home_set = true;
  };
  auto login_only = [](const Tree& t) { return std::optional(t.login.string()); };
  auto own_only = [](const Tree& t) { return std::optional(t.own.string()); };
  auto none = [](const Tree&) { return std::optional<std::string>(); };
  const Case cases[] = {
      {"only in a login-shell folder", [](Tree& t) { return t.program(t.login); }, login_only, own_only},
      {"login-shell folders before the own PATH",
       [](Tree& t) {
         // A decoy in the folder that ranks lower: a search in the wrong order would return this
         // one.
         t.program(t.own);
         return t.program(t.login);
       },
       login_only, own_only},
      {"own PATH before the fixed folders",
       [](Tree& t) {
         t.program(t.home / ".local/bin");
         return t.program(t.own);
       },
       login_only, own_only},
      {"\"~\" as the first component is the home folder",
       [](Tree& t) { return t.program(t.home / "bin"); },
       [](const Tree&) { return std::optional<std::string>("/nowhere:~/bin"); }, none},
      {"\"~\" alone is the home folder", [](Tree& t) { return t.program(t.home); },
       [](const Tree&) { return std::optional<std::string>("~"); }, none},
      {"a file without execute permission is passed over",
       [](Tree& t) {
         // Mode 0644 has no execute bit, so the search must go on to the next entry of the same
         // path, not stop at the first matching name.
         t.program(t.login, 0644);
         return t.program(t.other);
       },
       [](const Tree& t) { return std::optional(t.login.string() + ":" + t.other.string()); }, none},
      {"a link to an executable is a hit, as the link's path",
       [](Tree& t) {
         const fs::path real = t.program(t.other);
         t.link(t.login / kProgram, real);
         return t.login / kProgram;
       },
       login_only, none},
      {"a link to a folder is not a hit",
       [](Tree& t) {
         fs::create_directories(t.other / "folder");
         t.link(t.login / kProgram, t.other / "folder");
         return t.program(t.own);
       },
       login_only, own_only},
      {"a folder of that name is not a hit",
       [](Tree& t) {
         // Folders normally carry execute bits too, so a check of permissions alone would take
         // this for a program.
         fs::create_directories(t.login / kProgram);
         return t.program(t.own);
       },
       login_only, own_only},
      {"empty and missing entries are passed over",
       [](Tree& t) { return t.program(t.login); },
       [](const Tree& t) { return std::optional(":/no/such/folder::" + t.login.string()); }, none},
      {"fixed folders: .local/bin first",
       [](Tree& t) {
         t.program(t.home / ".claude/local");
         return t.program(t.home / ".local/bin");
       },
       none, none},
      {"fixed folders: .claude/local before .npm-global/bin",
       [](Tree& t) {
         t.program(t.home / ".npm-global/bin");
         return t.program(t.home / ".claude/local");
       },
       none, none},
      {"fixed folders: .npm-global/bin", [](Tree& t) { return t.program(t.home / ".npm-global/bin"); },
       none, none},
      {"fixed folders: a file without any execute bit is passed over",
       [](Tree& t) {
         t.program(t.home / ".local/bin", 0644);
         return t.program(t.home / ".npm-global/bin");
       },
       none, none},
      {"without HOME the home folders are not searched",
       [](Tree& t) {
         // The file is there and executable, yet nothing in the environment leads to it once HOME
         // is unset.
         t.program(t.home / ".local/bin");
         return fs::path();
       },
       none, none, false},
      {"nowhere", [](Tree&) { return fs::path(); }, login_only, own_only},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh tree for each case, so files planted by one can't answer the next.
    Tree tree;
    const fs::path expected = c.build(tree);
    rt::Environment environment;
    if (c.home_set) environment.set("HOME", tree.home.string());
    if (auto own = c.own_path(tree)) environment.set("PATH", *own);
    auto found = find_cli(kProgram, c.login_path(tree), environment);
    // An empty path stands for no hit and has to be compared as nullopt.
    if (expected.empty()) {
      EXPECT_EQ(found, std::nullopt);
    } else {
      EXPECT_EQ(found, expected);
    }
  }
}

TEST(FindCli, RelativeEntriesOfTheOwnPathFollowTheWorkingFolder) {
  Tree tree;
  tree.program(tree.own);
  const fs::path cwd = fs::current_path();
  const fs::path relative = fs::relative(tree.own, cwd);
  rt::Environment environment;
  environment.set("PATH", relative.string());
  // The entry is joined to the working folder without being tidied: from /a/b, an entry
  // ../../tmp/x/own gives /a/b/../../tmp/x/own/ramifex-test-agent. Path equality compares the
  // components, so a normalised result would fail here.
  EXPECT_EQ(find_cli(kProgram, std::nullopt, environment), cwd / relative / kProgram);
}

TEST(FindCli, ExecuteBitForOthersOnlyCountsInFixedFoldersNotInPathSearches) {
  if (::geteuid() == 0) GTEST_SKIP() << "root may execute any file with an execute bit";
  Tree tree;
  // With 0641 the owner may read and write, and only others may execute. The test's user owns the
  // file and so can't run it, which makes the PATH search skip it, while the fixed folders accept
  // a file with any execute bit.
  tree.program(tree.own, 0641);
  const fs::path fixed = tree.program(tree.home / ".local/bin", 0641);
  rt::Environment environment;
  environment.set("HOME", tree.home.string()).set("PATH", tree.own.string());
  EXPECT_EQ(find_cli(kProgram, std::nullopt, environment), fixed);
}

TEST(FindCli, NameThatCannotReachTheSystemIsNoHit) {
  Tree tree;
  tree.program(tree.login);
  // The name has a NUL byte at its end. Handed on as a C string it would be cut back to the plain
  // name and wrongly match the program planted above.
  EXPECT_EQ(find_cli(std::string(kProgram) + std::string(1, '\0'), tree.login.string(), rt::Environment()),
            std::nullopt);
}

}  // namespace
}  // namespace ramifex::providers
