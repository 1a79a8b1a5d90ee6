// Sign-ins over the fake agents: the program's flows to their answers, the running sign-ins,
// the checks while it runs, and that nothing of a sign-in is left once it has ended.
#include "core/hub/sign_in.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

#include "core/hub/sign_ins.hpp"
#include "tests/support/eventually.hpp"
#include "tests/support/hub_peers.hpp"
#include "tests/support/process_probe.hpp"

namespace ramifex::hub {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;
using providers::ProviderState;
using testing::HubPeers;
using Outcome = std::expected<std::vector<providers::ProviderStatus>, std::string>;

// The fakes log the arguments they were started with, and starts() compares the whole array, so
// these must match the sign-in commands exactly.
const json kClaudeSignIn = json::array({"auth", "login", "--claudeai"});
const json kCodexSignIn = json::array({"login"});
// The address is followed by a closing bracket and a full stop. The tests expect it to be reported
// as ending in "y=1", without that punctuation.
constexpr std::string_view kAddressLine = "Open this link: https://auth.example/x?y=1).\n";

// Collects the reported addresses. The mutex is needed because a test may poll urls() while the
// sign-in reports from another thread; urls() hands out a copy for the same reason.
class RecordingEvents final : public SignInEvents {
 public:
  void signin_url(std::string_view provider, std::string_view url) override {
    std::lock_guard lock(mutex_);
    urls_.push_back(std::string(provider) + " " + std::string(url));
  }
  std::vector<std::string> urls() {
    std::lock_guard lock(mutex_);
    return urls_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> urls_;
};

// Limits short enough for tests; the whole one and the drain long enough that only a fault
// reaches them: a program's last lines may take a while to be read on a busy machine.
SignInLimits short_limits() {
  SignInLimits limits;
  // The timeout message is derived from this value: 60 seconds appear as "1 minute" in the
  // expected texts.
  limits.whole = 60s;
  limits.first_check = 100ms;
  limits.check_every = 100ms;
  limits.drain = 60s;
  limits.exit_grace = 300ms;
  return limits;
}

// Real time plus however far the test has moved it on: a sign-in measured on it reaches its
// whole limit when the test has seen what it waits for, not when the machine is slow.
class MovableClock {
 public:
  // The returned function holds the shared offset by value, so it sees later moves and stays valid
  // even if the MovableClock is gone.
  std::function<std::chrono::steady_clock::time_point()> function() const {
    return [ahead = ahead_] { return std::chrono::steady_clock::now() + ahead->load(); };
  }
  // The load and the store are two separate steps, so only one thread may move the clock. Any
  // number may read it meanwhile.
  void move_on(std::chrono::steady_clock::duration by) { *ahead_ = ahead_->load() + by; }

 private:
  std::shared_ptr<std::atomic<std::chrono::steady_clock::duration>> ahead_ =
      std::make_shared<std::atomic<std::chrono::steady_clock::duration>>(std::chrono::steady_clock::duration::zero());
};

// Shared set-up for the sign-in tests: fake peers, one hub and a recorder for the addresses. The
// peers are declared before the hub because the hub's initialiser uses them, and they are
// destroyed after it.
class SignIn : public ::testing::Test {
 protected:
  // A success checks every provider again: Codex, signed in too, answers its model list at once.
  SignIn() {
    marker = peers.sign_in_marker();
    peers.codex_models(json::array({{{"model", "gpt-5.5"}, {"displayName", "GPT-5.5"}}}));
  }
  // Shuts the hub down in the destructor's body, while the peers and the event recorder still
  // exist.
  ~SignIn() override { hub_shutdown(*hub); }

  Outcome sign_in(std::string_view provider, const SignInLimits& limits = short_limits()) {
    return run_sign_in(*hub, provider, events, limits);
  }

  // Starts a sign-in on a thread of its own.
  std::future<Outcome> start(std::string provider, SignInLimits limits = short_limits()) {
    // The provider and limits are copied into the thread. The future's destructor blocks until the
    // sign-in returns, so a test must end or cancel what it started.
    return std::async(std::launch::async, [this, provider, limits] { return sign_in(provider, limits); });
  }

  // The log entries of the fakes' starts with these arguments.
  std::vector<json> starts(const json& argv) const {
    std::vector<json> found;
    for (const json& entry : peers.agent_log()) {
      // The log also holds entries that are not program starts; only those with a pid and exactly
      // these arguments count.
      if (entry.contains("pid") && entry.value("argv", json()) == argv) found.push_back(entry);
    }
    return found;
  }

  // The first log entry holding the key, once the fake wrote it.
  json logged(std::string_view key) const {
    json found;
    // The fake writes its log from another process, so the entry is polled for. On timeout the
    // test is marked as failed and a null value is returned.
    EXPECT_TRUE(testing::eventually([&] {
      for (const json& entry : peers.agent_log()) {
        if (entry.contains(key)) {
          found = entry;
          return true;
        }
      }
      return false;
    })) << "no " << key << " in the log";
    return found;
  }

  // Nothing of a sign-in is left: no entry, and every sign-in program reaped by us.
  void expect_nothing_left(const json& argv) const {
    EXPECT_TRUE(hub->sign_ins.lock()->empty());
    for (const json& start : starts(argv)) {
      const pid_t pid = start["pid"].get<pid_t>();
      EXPECT_TRUE(testing::ended(pid)) << pid;
      // Asked separately from having ended, because a process that has exited remains as a zombie
      // until its parent waits for it.
      EXPECT_TRUE(testing::reaped_by_us(pid)) << pid;
    }
  }

  // Needs a successful outcome, since value() throws on an error. A missing id fails the test, and
  // the returned Error is only a filler.
  providers::ProviderState state_of(const Outcome& outcome, std::string_view id) {
    for (const auto& status : outcome.value()) {
      if (status.id == id) return status.state;
    }
    ADD_FAILURE() << "no " << id;
    return ProviderState::Error;
  }

  HubPeers peers;
  fs::path marker;
  std::shared_ptr<Hub> hub = peers.make_hub();
  RecordingEvents events;
};

TEST_F(SignIn, FlowsOfTheProgram) {
  struct Case {
    std::string name;
    json command;
    std::optional<std::string> error;  // none: the refreshed list, Claude Code ready
    std::vector<std::string> urls;
    bool until_the_limit = false;  // the program never ends: the whole limit passes once its address is in
  };
  const std::string url = "claude-code https://auth.example/x?y=1";
  // Only the first address is reported, so later.example is absent from the expected list. Exit
  // codes do not decide success: signing in and exiting with 1 is accepted, while exiting with 0
  // still signed out is an error. After a failing exit the message quotes the last non-blank line,
  // trimmed: "  Token exchange failed  " becomes "Token exchange failed".
  const std::vector<Case> cases = {
      {"signs in, then exits 0",
       {{"stdout", std::string(kAddressLine) + "Waiting https://later.example\n"}, {"signIn", true}},
       std::nullopt,
       {url}},
      {"address on stderr, signs in, exits 1", {{"stderr", kAddressLine}, {"signIn", true}, {"exit", 1}}, std::nullopt,
       {url}},
      {"exits 1 without output", {{"exit", 1}}, "Sign-in didn't finish (it exited with code 1). Try again.", {}},
      {"exits 1 after lines",
       {{"stderr", "Opening the browser\n  Token exchange failed  \n\n"}, {"exit", 1}},
       "Sign-in didn't finish (Token exchange failed). Try again.",
       {}},
      {"killed by a signal", {{"signal", 9}}, "Sign-in didn't finish (it stopped unexpectedly). Try again.", {}},
      {"exits 0 still signed out", {{"stdout", kAddressLine}},
       "Sign-in finished, but Claude Code still isn't signed in. Try again.", {url}},
      {"signs in and keeps running", {{"stdout", kAddressLine}, {"signIn", true}, {"hang", true}}, std::nullopt, {url}},
      {"runs for ever", {{"stdout", kAddressLine}, {"hang", true}}, "Sign-in timed out after 1 minute. Try again.",
       {url}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The marker stands for being signed in. Without removing it, one successful case would make
    // the following ones look signed in from the start.
    fs::remove(marker);
    peers.agent_answers("auth login --claudeai", c.command);
    RecordingEvents recorded;
    SignInLimits limits = short_limits();
    MovableClock clock;
    limits.clock = clock.function();
    auto running =
        std::async(std::launch::async, [&] { return run_sign_in(*hub, "claude-code", recorded, limits); });
    if (c.until_the_limit) {
      // The clock moves only once the address has been reported. Moving it earlier could end the
      // sign-in before the program's output was read, and the expected address would be missing.
      EXPECT_TRUE(testing::eventually([&] { return !recorded.urls().empty(); }));
      clock.move_on(limits.whole);
    }
    const Outcome outcome = running.get();
    if (c.error) {
      EXPECT_EQ(outcome, Outcome(std::unexpected(*c.error)));
    } else {
      ASSERT_TRUE(outcome.has_value()) << outcome.error();
      EXPECT_EQ(state_of(outcome, "claude-code"), ProviderState::Ready);
      EXPECT_EQ(outcome.value(), provider_statuses(*hub)) << "the hub holds the refreshed list";
    }
    EXPECT_EQ(recorded.urls(), c.urls);
    expect_nothing_left(kClaudeSignIn);
  }
}

// Each refusal must leave no registered sign-in and report no address. Every case gets its own
// hub, because the program path and the environment are part of the configuration.
TEST_F(SignIn, RefusalsBeforeTheProgramStarts) {
  fs::create_directories(peers.dir / "folder");
  struct Case {
    std::string provider;
    std::optional<fs::path> claude_program;
    std::string error;
  };
  // Ids are matched exactly, so "Codex" is unknown and is repeated as given, and an empty id
  // leaves the message starting with a space. "anthropic" is known by its label but has no
  // sign-in.
  const std::vector<Case> cases = {
      {"anthropic", testing::kFakeClaudeProgram, "Anthropic API doesn't sign in from Ramifex."},
      {"Codex", testing::kFakeClaudeProgram, "Codex doesn't sign in from Ramifex."},
      {"", testing::kFakeClaudeProgram, " doesn't sign in from Ramifex."},
      {"claude-code", peers.dir / "missing", "Claude Code isn't installed."},
      {"claude-code", std::nullopt, "Claude Code isn't installed."},
      // A folder cannot be run by anyone, root included.
      {"claude-code", peers.dir / "folder", "Couldn't start Claude Code's sign-in (permission denied). Try again."},
  };
  for (const Case& c : cases) {
    HubConfig config = peers.config();
    config.claude_program = c.claude_program;
    // An empty PATH and a home below the test's folder keep a Claude Code installed on the machine
    // from being found when no override is set.
    config.cli_context = [home = peers.dir / "home"] {
      rt::Environment environment;
      environment.set("HOME", home.string()).set("PATH", "");
      return providers::CliContext{environment, std::string(), providers::kCliLimit};
    };
    Hub refusing(config, {}, peers.keys);
    EXPECT_EQ(run_sign_in(refusing, c.provider, events, short_limits()), Outcome(std::unexpected(c.error)))
        << c.provider;
    EXPECT_TRUE(refusing.sign_ins.lock()->empty());
  }
  EXPECT_TRUE(events.urls().empty());
}

// The fake starts a process of its own. Ending only the direct child would leave that one running,
// so cancelling has to reach the whole process group.
TEST_F(SignIn, CancelKillsTheWholeGroupAndAnswersTheList) {
  peers.agent_answers("auth login --claudeai", {{"stdout", kAddressLine}, {"grandchild", true}, {"hang", true}});
  auto running = start("claude-code");
  // Waiting for this entry also makes sure that the program is running before it is cancelled.
  const pid_t grandchild = logged("grandchild")["grandchild"].get<pid_t>();
  ASSERT_GT(grandchild, 0);
  cancel_sign_in(*hub, "claude-code");
  const Outcome outcome = running.get();
  // Cancelling is not an error: the caller gets the provider list, with Claude Code still signed
  // out.
  ASSERT_TRUE(outcome.has_value()) << outcome.error();
  EXPECT_EQ(state_of(outcome, "claude-code"), ProviderState::SignedOut);
  // The grandchild is not a child of this process, so it cannot be waited for directly and its end
  // is polled.
  EXPECT_TRUE(testing::eventually([&] { return testing::ended(grandchild); })) << "the group was killed";
  expect_nothing_left(kClaudeSignIn);
}

TEST_F(SignIn, ASecondSignInOfTheProviderIsRefusedWhileTheFirstGoesOn) {
  peers.agent_answers("login", {{"stdout", kAddressLine}, {"hang", true}});
  auto first = start("codex");
  // The first program must have started before the second attempt; otherwise the second might
  // register first and be the one that runs.
  ASSERT_TRUE(testing::eventually([&] { return !starts(kCodexSignIn).empty(); }));
  EXPECT_EQ(sign_in("codex"), Outcome(std::unexpected("Already signing in to Codex. Finish in your browser, or cancel.")));
  // The refused attempt must not have started a program, so the count stays at one.
  EXPECT_EQ(starts(kCodexSignIn).size(), 1u);
  EXPECT_TRUE(hub->sign_ins.lock()->contains("codex")) << "the first goes on";
  cancel_sign_in(*hub, "codex");
  EXPECT_TRUE(first.get().has_value());
  expect_nothing_left(kCodexSignIn);
}

// Status checks take 350 ms but fall due every 100 ms. The test lets several start, ends the
// sign-in through the clock, and then reads the log for overlaps.
TEST_F(SignIn, ChecksNeverOverlap) {
  // Each status answer takes several ticks.
  peers.agent_answers("auth status", {{"stdout", "{\"loggedIn\":false}\n"}, {"slowMs", 350}});
  peers.agent_answers("auth login --claudeai", {{"hang", true}});
  SignInLimits limits = short_limits();
  MovableClock clock;
  limits.clock = clock.function();
  auto running_sign_in = start("claude-code", limits);
  const auto checks_started = [&] {
    return std::ranges::count_if(peers.agent_log(), [](const json& entry) { return entry.value("slow", "") == "start"; });
  };
  // Ticks fall due every 100 ms while each check takes 350: once a third check has started,
  // two ticks fired when the check before them ended.
  EXPECT_TRUE(testing::eventually([&] { return checks_started() >= 3; }))
      << "a tick that fell due while a check ran fired when it ended";
  clock.move_on(limits.whole);
  EXPECT_EQ(running_sign_in.get(), Outcome(std::unexpected("Sign-in timed out after 1 minute. Try again.")));
  // Replays the log in order, adding 1 for a start and taking 1 off for an end. Checks in sequence
  // give 1, 0, 1, 0; a second start before the first end would give 2.
  int running = 0;
  for (const json& entry : peers.agent_log()) {
    if (!entry.contains("slow")) continue;
    running += entry["slow"] == "start" ? 1 : -1;
    EXPECT_LE(running, 1) << "two checks at once";
  }
  expect_nothing_left(kClaudeSignIn);
}

TEST_F(SignIn, TheChildRunsInAGroupOfItsOwnWithoutTheApiKeyVariables) {
  peers.log_env({"ANTHROPIC_API_KEY", "ANTHROPIC_BASE_URL", "CLAUDECODE", "OPENAI_API_KEY", "OPENAI_BASE_URL",
                 "CODEX_API_KEY", "BROWSER", "PATH", "KEPT"});
  peers.agent_answers("auth login --claudeai", {{"exit", 1}});
  peers.agent_answers("login", {{"exit", 1}});
  HubConfig config = peers.config();
  // Wraps the existing context function and sets all six variables, so that one missing from a
  // child was removed on the way and not simply absent. KEPT shows that unrelated variables pass
  // through.
  config.cli_context = [inner = config.cli_context] {
    providers::CliContext context = inner();
    for (const char* name : {"ANTHROPIC_API_KEY", "ANTHROPIC_BASE_URL", "CLAUDECODE", "OPENAI_API_KEY",
                             "OPENAI_BASE_URL", "CODEX_API_KEY"}) {
      context.environment.set(name, "set");
    }
    context.environment.set("KEPT", "kept");
    // This path, not the PATH of the context's environment, is expected as the child's PATH.
    context.login_path = "/login/shell/bin:/usr/bin:/bin";
    return context;
  };
  Hub configured(config, {}, peers.keys);
  SignInLimits limits = short_limits();
  limits.browser = "/opener --open";
  for (const std::string provider : {"claude-code", "codex"}) {
    EXPECT_FALSE(run_sign_in(configured, provider, events, limits).has_value());
  }
  const std::vector<json> claude = starts(kClaudeSignIn);
  const std::vector<json> codex = starts(kCodexSignIn);
  ASSERT_EQ(claude.size(), 1u);
  ASSERT_EQ(codex.size(), 1u);
  for (const json& start : {claude[0], codex[0]}) {
    // A group id equal to the process id marks a group leader. It must also differ from the test's
    // own group, or killing the group on cancel would hit the test process.
    EXPECT_EQ(start["pgid"], start["pid"]) << "leads a group of its own";
    EXPECT_NE(start["pgid"].get<pid_t>(), ::getpgrp());
    EXPECT_EQ(start["env"]["BROWSER"], "/opener --open");
    EXPECT_EQ(start["env"]["PATH"], "/login/shell/bin:/usr/bin:/bin");
    EXPECT_EQ(start["env"]["KEPT"], "kept");
  }
  // Each program loses only the variables of its own provider. Codex still sees the Anthropic ones
  // as "set", and the next loop checks the reverse.
  for (const char* name : {"ANTHROPIC_API_KEY", "ANTHROPIC_BASE_URL", "CLAUDECODE"}) {
    EXPECT_TRUE(claude[0]["env"][name].is_null()) << name;
    EXPECT_EQ(codex[0]["env"][name], "set") << name;
  }
  for (const char* name : {"OPENAI_API_KEY", "OPENAI_BASE_URL", "CODEX_API_KEY"}) {
    EXPECT_TRUE(codex[0]["env"][name].is_null()) << name;
    EXPECT_EQ(claude[0]["env"][name], "set") << name;
  }
}

TEST_F(SignIn, CodexSignInAnswersTheRefreshedList) {
  peers.agent_answers("login", {{"stderr", kAddressLine}, {"signIn", true}});
  const Outcome outcome = sign_in("codex");
  ASSERT_TRUE(outcome.has_value()) << outcome.error();
  EXPECT_EQ(state_of(outcome, "codex"), ProviderState::Ready);
  EXPECT_EQ(events.urls(), std::vector<std::string>{"codex https://auth.example/x?y=1"});
  expect_nothing_left(kCodexSignIn);
}

TEST_F(SignIn, RegisteringIsOncePerProviderAndTheGuardNeverCancels) {
  auto first = begin_sign_in(*hub, "codex");
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(begin_sign_in(*hub, "codex").error(), "Already signing in to Codex. Finish in your browser, or cancel.");
  // The result is a temporary, so its guard is destroyed at the end of the statement and the entry
  // goes with it. That is why releasing the Codex guard alone leaves the map empty below.
  EXPECT_TRUE(begin_sign_in(*hub, "claude-code").has_value()) << "and released at once";
  // Cancelling a provider with no running sign-in does nothing and leaves the others alone.
  cancel_sign_in(*hub, "nobody");
  EXPECT_FALSE(first->token.cancelled());
  first->guard.release();
  EXPECT_FALSE(first->token.cancelled());
  EXPECT_TRUE(hub->sign_ins.lock()->empty());
  // A second release has no effect, and the provider can be registered again afterwards.
  first->guard.release();
  EXPECT_TRUE(begin_sign_in(*hub, "codex").has_value());
}

TEST_F(SignIn, QuittingCancelsRunningSignInsAndWaitsForThem) {
  auto held = begin_sign_in(*hub, "codex");
  ASSERT_TRUE(held.has_value());
  // The test holds the guard itself, so waiting cannot succeed and the call returns once its 100
  // ms have passed. The token is cancelled all the same.
  cancel_sign_ins_and_wait(*hub, 100ms);
  EXPECT_TRUE(held->token.cancelled());
  EXPECT_TRUE(hub->sign_ins.lock()->contains("codex")) << "a held guard: the limit passes, the entry stays";
  // The entry has to go before the second half, which expects the map to be empty after waiting.
  held->guard.release();

  peers.agent_answers("auth login --claudeai", {{"stdout", kAddressLine}, {"hang", true}});
  auto running = start("claude-code");
  // Cancelling reaches only registered sign-ins. Without this wait the call could find nothing,
  // return at once and leave the program hanging.
  ASSERT_TRUE(testing::eventually([&] { return hub->sign_ins.lock()->contains("claude-code"); }));
  cancel_sign_ins_and_wait(*hub, 60s);
  EXPECT_TRUE(hub->sign_ins.lock()->empty());
  // A sign-in cancelled by quitting also answers with the list rather than an error.
  EXPECT_TRUE(running.get().has_value());
  expect_nothing_left(kClaudeSignIn);
}

}  // namespace
}  // namespace ramifex::hub
