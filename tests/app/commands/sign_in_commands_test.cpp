// The sign-in commands over a real hub whose agents are the fake programs: the page gets the
// address once, the refreshed list as the answer and as "providers:changed"; cancelling and
// quitting end a running sign-in.
#include <gtest/gtest.h>

#include "app/page_events.hpp"
#include "app/quit.hpp"
#include "tests/app/commands/command_harness.hpp"
#include "tests/support/eventually.hpp"
#include "tests/support/key_service_peers.hpp"

namespace ramifex::app::commands {
namespace {

using namespace std::chrono_literals;
using testing::Answer;
using testing::CommandHarness;
using testing::provider_args;

// Runs sign-in, cancel and quit against a hub that the fixture and the app share, with scripted
// programs in place of the real agents. Each test scripts the program's output and ending, calls
// the command, then compares its answer with the events the fake shell recorded and with the hub's
// own state. A sign-in that must still be running is started without waiting, and its call id is
// used later to collect the answer.
constexpr std::string_view kAddressLine = "Open this link: https://auth.example/x?y=1).\n";

class SignInCommands : public ::testing::Test {
 protected:
  SignInCommands() {
    peers.use_sign_in_marker();
    app = std::make_unique<CommandHarness>(std::make_shared<HubOfApp>(hub), rt::make_watch(true).second);
    app->limits->sign_in.first_check = 100ms;
    app->limits->sign_in.check_every = 100ms;
    app->limits->sign_in.exit_grace = 300ms;
  }

  // The body of a destructor runs before the members are destroyed, so the hub is shut down while
  // the app and the scripted programs still exist.
  ~SignInCommands() override { hub::hub_shutdown(*hub); }

  // Starts a sign-in whose program runs until it is stopped, and waits until it is registered.
  std::uint64_t start_running_sign_in() {
    peers.agent_answers("auth login --claudeai", {{"stdout", kAddressLine}, {"hang", true}});
    const std::uint64_t id = app->start("provider_sign_in", provider_args("claude-code"));
    // The address event shows that the program has started and its output was read. It is an
    // EXPECT because an ASSERT can't be used in a function that returns a value.
    EXPECT_TRUE(testing::eventually([&] { return !app->shell->emitted(events::kSigninUrl).empty(); }));
    return id;
  }

  // Codex, signed in by the marker too, has no app-server script: its probe gives up soon.
  testing::KeyServicePeers peers{1s};
  std::shared_ptr<hub::Hub> hub = peers.hub();
  std::unique_ptr<CommandHarness> app;
};

TEST_F(SignInCommands, ASignInSendsTheAddressOnceAndAnswersTheRefreshedList) {
  // The program prints two addresses, and only the first may reach the page.
  peers.agent_answers("auth login --claudeai",
                      {{"stdout", std::string(kAddressLine) + "again https://b.example\n"}, {"signIn", true}});
  const Answer answer = app->call("provider_sign_in", provider_args("claude-code"));
  ASSERT_TRUE(answer.has_value()) << answer.error();
  const std::string list = events::providers_payload(hub::provider_statuses(*hub));
  // Both sides are parsed and dumped again, so key order and spacing can't matter here; the event
  // below is compared as raw text.
  EXPECT_EQ(answer->dump(), nlohmann::json::parse(list).dump());
  EXPECT_EQ(answer->at(0).at("state"), "ready");

  const auto urls = app->shell->emitted(events::kSigninUrl);
  ASSERT_EQ(urls.size(), 1u);
  // The printed line goes on with ")." after the address, and the url sent to the page ends before
  // it.
  EXPECT_EQ(urls[0].text, R"({"provider":"claude-code","url":"https://auth.example/x?y=1"})");
  const auto changes = app->shell->emitted(events::kProvidersChanged);
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0].text, list);
}

TEST_F(SignInCommands, AFailureIsOneSentenceAndChangesNothing) {
  // A provider the hub knows is called by its display name, an unknown one by the id that was
  // given.
  EXPECT_EQ(app->call("provider_sign_in", provider_args("anthropic")),
            Answer(std::unexpected("Anthropic API doesn't sign in from Ramifex.")));
  EXPECT_EQ(app->call("provider_sign_in", provider_args("nope")),
            Answer(std::unexpected("nope doesn't sign in from Ramifex.")));
  peers.agent_answers("login", {{"exit", 1}});
  EXPECT_EQ(app->call("provider_sign_in", provider_args("codex")),
            Answer(std::unexpected("Sign-in didn't finish (it exited with code 1). Try again.")));
  EXPECT_TRUE(app->shell->emitted(events::kProvidersChanged).empty());
  EXPECT_TRUE(hub->sign_ins.lock()->empty());
}

TEST_F(SignInCommands, CancelEndsTheRunningSignInWhichAnswersTheList) {
  EXPECT_EQ(app->call("provider_sign_in_cancel", provider_args("codex")), Answer(nullptr)) << "none running";
  const std::uint64_t running = start_running_sign_in();
  EXPECT_EQ(app->call("provider_sign_in_cancel", provider_args("claude-code")), Answer(nullptr));
  // A cancelled sign-in is not an error for the call that started it: it answers the list, with
  // the provider still signed out, and the change event goes out once.
  const Answer answer = app->wait(running);
  ASSERT_TRUE(answer.has_value()) << answer.error();
  EXPECT_EQ(answer->at(0).at("state"), "signedOut");
  EXPECT_EQ(app->shell->emitted(events::kProvidersChanged).size(), 1u);
}

TEST_F(SignInCommands, QuittingCancelsRunningSignIns) {
  const std::uint64_t running = start_running_sign_in();
  stop_replies_for_quit(1s, *app->shell, *app->state);
  // Polled, as the entry may leave the hub's map only after the quit call has returned. The page's
  // waiting call still gets a value.
  EXPECT_TRUE(testing::eventually([&] { return hub->sign_ins.lock()->empty(); }));
  EXPECT_TRUE(app->wait(running).has_value());
}

}  // namespace
}  // namespace ramifex::app::commands
