// The executable's opener role, as an agent's sign-in program finds it in BROWSER: the page
// opens in the desktop's default browser (here a fake https handler under the test's own XDG
// folders), which lives in a session of its own and so outlives a stopped sign-in.
#include "app/open_url_role.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <future>
#include <sstream>

#include "core/hub/sign_in.hpp"
#include "core/hub/sign_ins.hpp"
#include "core/rt/child_process.hpp"
#include "tests/support/eventually.hpp"
#include "tests/support/hub_peers.hpp"
#include "tests/support/process_probe.hpp"

namespace ramifex::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The tests start the built program itself, so its handling of the switch and its exit code are
// covered too.
const fs::path kExecutable = RAMIFEX_EXE;

// One start of the fake browser: its pid, its session and the address it was given.
struct Opened {
  pid_t pid = 0;
  pid_t session = 0;
  std::string url;
};

// run_sign_in needs a receiver for its events. The address is dropped here because the test reads
// what the fake browser recorded.
class NoEvents final : public hub::SignInEvents {
 public:
  void signin_url(std::string_view, std::string_view) override {}
};

// Gives each test a desktop of its own in a temporary folder. The constructor registers a shell
// script as the handler for http and https, and desktop() points a child process at that
// registration. The script appends a line to the file "opened" when it starts, opened() parses
// those lines, and the destructor uses the pids in them to end the browsers.
class OpenUrlRole : public ::testing::Test {
 protected:
  OpenUrlRole() {
    // The line written holds the shell's pid, its session id, which is field 6 of
    // /proc/<pid>/stat, and the address. exec keeps the pid, so killing the recorded pid ends the
    // sleep as well.
    const fs::path handler = dir / "fake-browser";
    // A browser that stays open until the test's end kills it.
    testing::write_file(handler, "#!/bin/sh\necho \"$$ $(cut -d' ' -f6 /proc/$$/stat) $1\" >> '" +
                                     (dir / "opened").string() + "'\nexec sleep 1000\n");
    fs::permissions(handler, fs::perms::owner_all);
    fs::create_directories(dir / "data" / "applications");
    fs::create_directories(dir / "config");
    testing::write_file(dir / "data" / "applications" / "fake-browser.desktop",
                        "[Desktop Entry]\nType=Application\nName=Fake Browser\nExec=" + handler.string() +
                            " %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\n");
    // Makes the fake browser the default for both schemes; the desktop file alone just says that
    // it can handle them.
    testing::write_file(dir / "config" / "mimeapps.list",
                        "[Default Applications]\nx-scheme-handler/http=fake-browser.desktop\n"
                        "x-scheme-handler/https=fake-browser.desktop\n");
  }

  ~OpenUrlRole() override {
    // Runs before `dir` is destroyed, while the file with the pids can still be read.
    for (const Opened& browser : opened()) ::kill(browser.pid, SIGKILL);
  }

  // The test's desktop: its own XDG folders and no session bus.
  rt::Environment desktop(rt::Environment environment = rt::process_environment()) const {
    // Without the bus and display variables, the opener cannot hand the address to the real
    // desktop of whoever runs the tests.
    environment.set("XDG_DATA_HOME", (dir / "data").string())
        .set("XDG_CONFIG_HOME", (dir / "config").string())
        .set("HOME", dir.path().string())
        .remove("DBUS_SESSION_BUS_ADDRESS")
        .remove("DISPLAY")
        .remove("WAYLAND_DISPLAY");
    return environment;
  }

  std::vector<Opened> opened() const {
    std::vector<Opened> found;
    // Before the first browser starts there is no file, which reads as an empty list. That lets
    // tests poll this function.
    std::istringstream lines(fs::exists(dir / "opened") ? testing::read_file(dir / "opened") : "");
    // Splitting at white space works because the recorded addresses contain none.
    for (Opened entry; lines >> entry.pid >> entry.session >> entry.url;) found.push_back(entry);
    return found;
  }

  // The role's exit code for these arguments.
  std::optional<int> run_role(std::vector<std::string> args) const {
    rt::SpawnOptions options;
    options.program = kExecutable;
    options.args = std::move(args);
    options.environment = desktop();
    auto child = rt::spawn_child(options);
    EXPECT_TRUE(child.has_value());
    auto status = child->wait();
    EXPECT_TRUE(status.has_value());
    return status->code;
  }

  testing::TempDir dir;
};

TEST_F(OpenUrlRole, OpensWebAddressesInTheDefaultBrowserInASessionOfItsOwn) {
  EXPECT_EQ(run_role({std::string(kOpenUrlSwitch), "https://auth.example/x?y=1"}), 0);
  // The role may exit before the browser has written its line, so the test polls for it.
  ASSERT_TRUE(testing::eventually([&] { return !opened().empty(); }));
  const Opened browser = opened().front();
  EXPECT_EQ(browser.url, "https://auth.example/x?y=1");
  // A session other than the test's own shows that the browser was detached from the process tree
  // that asked for it.
  EXPECT_NE(browser.session, ::getsid(0));
}

TEST_F(OpenUrlRole, RefusesAnythingButOneWebAddress) {
  // No address, two schemes that are not web addresses, and two addresses at once.
  const std::vector<std::vector<std::string>> refused = {
      {std::string(kOpenUrlSwitch)},
      {std::string(kOpenUrlSwitch), "file:///etc/passwd"},
      {std::string(kOpenUrlSwitch), "javascript:alert(1)"},
      {std::string(kOpenUrlSwitch), "https://a.example", "https://b.example"},
  };
  for (const auto& args : refused) EXPECT_EQ(run_role(args), 1) << args.size();
  EXPECT_TRUE(opened().empty());
}

TEST_F(OpenUrlRole, TheBrowserCommandIsThisExecutableWithTheSwitch) {
  const auto command = sign_in_browser_command();
  ASSERT_TRUE(command.has_value());
  // In this process the link names the test program, as the command is built from whichever
  // executable is running.
  EXPECT_EQ(*command, fs::read_symlink("/proc/self/exe").string() + " --ramifex-open-url");
}

TEST_F(OpenUrlRole, AStoppedSignInLeavesTheBrowserItOpened) {
  testing::HubPeers peers;
  peers.agent_answers("auth login --claudeai", {{"openBrowser", "https://auth.example/x"}});
  hub::HubConfig config = peers.config();
  // Wraps the configured context to add the test's desktop. `inner` is a copy taken before the
  // assignment; calling config.cli_context from inside would make the function call itself.
  config.cli_context = [inner = config.cli_context, this] {
    providers::CliContext context = inner();
    context.environment = desktop(std::move(context.environment));
    return context;
  };
  hub::Hub hub(config, {}, peers.keys);
  hub::SignInLimits limits;
  // Set explicitly because the default would name the test program, which does not play the opener
  // role.
  limits.browser = kExecutable.string() + " " + std::string(kOpenUrlSwitch);
  NoEvents events;
  // run_sign_in blocks until the sign-in ends, so it runs on another thread while this one cancels
  // it.
  auto running = std::async(std::launch::async, [&] { return hub::run_sign_in(hub, "claude-code", events, limits); });
  // Cancelling earlier could stop the agent before it has opened the browser.
  ASSERT_TRUE(testing::eventually([&] { return !opened().empty(); }));
  hub::cancel_sign_in(hub, "claude-code");
  // A cancelled sign-in still returns a value, not an error. get() also waits until it is over, so
  // the checks below see the state after the stop.
  EXPECT_TRUE(running.get().has_value());

  const Opened browser = opened().front();
  EXPECT_EQ(browser.url, "https://auth.example/x");
  pid_t sign_in_session = 0;
  for (const auto& entry : peers.agent_log()) {
    // The agent's log gives the session the sign-in ran in; the last entry with one is used.
    if (entry.contains("sid")) sign_in_session = entry["sid"].get<pid_t>();
  }
  EXPECT_NE(browser.session, sign_in_session);
  EXPECT_FALSE(testing::ended(browser.pid)) << "the browser outlives the sign-in";
}

}  // namespace
}  // namespace ramifex::app
