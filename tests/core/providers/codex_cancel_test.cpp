#include <gtest/gtest.h>

#include "core/providers/codex_provider.hpp"
#include "tests/support/eventually.hpp"
#include "tests/support/fake_codex_fixture.hpp"
#include "tests/support/process_probe.hpp"
#include "tests/support/running_reply.hpp"

namespace ramifex::providers {
namespace {

using namespace std::chrono_literals;
using engine::StreamEvent;
using nlohmann::json;
using testing::answer;
using testing::FakeCodex;
using testing::notify;

engine::TurnRequest request_with_key(std::string key) {
  return engine::TurnRequest{std::move(key), "gpt-5", "", {model::Turn{model::Turn::User{"hi"}}}, false};
}

json completed_notification(const std::string& status) {
  return notify("turn/completed", {{"threadId", "th1"}, {"turn", {{"id", "tu1"}, {"status", status}}}});
}

json first_words() {
  return notify("item/agentMessage/delta", {{"threadId", "th1"}, {"turnId", "tu1"}, {"delta", "Hel"}});
}

// A reply cancelled at one point: it must end without an event and leave nothing behind.
class CodexCancelTest : public ::testing::Test {
 protected:
  void script(const std::function<void(json&)>& edit) {
    json script = testing::codex_basics();
    edit(script);
    fake_.script(script);
  }

  // Cancels once `ready` holds, then checks what the reply left. `after_cancel` runs right after
  // the cancel, before the reply's end is awaited.
  void cancel_when(CodexProvider& provider, const std::function<bool()>& ready,
                   const std::function<void()>& after_cancel = [] {}) {
    cancel_when_reply(provider, [&](testing::RunningReply&) { return testing::eventually(ready); }, 10s, after_cancel);
  }

  // Cancels once the reply has streamed its first words, so the provider surely holds the turn's
  // id: the fake logs "turn/start" after answering it, before the provider has read the answer.
  void cancel_after_first_words(CodexProvider& provider, std::chrono::milliseconds within = 10s) {
    cancel_when_reply(
        provider,
        [](testing::RunningReply& reply) {
          return reply.next() == std::optional(StreamEvent{StreamEvent::Delta{"Hel"}});
        },
        within);
  }

  void cancel_when_reply(CodexProvider& provider, const std::function<bool(testing::RunningReply&)>& ready,
                         std::chrono::milliseconds within, const std::function<void()>& after_cancel = [] {}) {
    rt::CancelToken token;
    testing::RunningReply reply(provider, request_with_key("t_1"), token);
    ASSERT_TRUE(ready(reply));
    const auto cancelled = rt::Clock::now();
    token.cancel();
    after_cancel();
    EXPECT_EQ(reply.rest(), std::vector<StreamEvent>{});
    EXPECT_LT(rt::Clock::now() - cancelled, within);
    EXPECT_FALSE(provider.busy("t_1"));
    EXPECT_FALSE(provider.has_kept_thread("t_1"));
  }

  void expect_app_servers_gone() {
    for (const json& start : fake_.starts()) {
      const pid_t pid = start["pid"];
      EXPECT_TRUE(testing::eventually([&] { return testing::reaped_by_us(pid); })) << pid;
    }
  }

  FakeCodex fake_;
};

TEST_F(CodexCancelTest, WhileWaitingForTheStartLock) {
  auto gate = std::make_shared<testing::GatedLauncher>(
      std::make_shared<DefaultCodexLauncher>(fake_.paths(), fake_.context()));
  auto provider = fake_.provider(kCodexStartLimit, gate);
  rt::CancelToken first_token;
  testing::RunningReply first(*provider, request_with_key("t_first"), first_token);
  ASSERT_TRUE(gate->wait_entered());
  cancel_when(*provider, [] { return true; });
  EXPECT_EQ(gate->entries(), 1);
  gate->open();
  ASSERT_TRUE(testing::eventually([&] { return fake_.calls("turn/start") == 1; }));
  first_token.cancel();
}

TEST_F(CodexCancelTest, InsideTheLauncher) {
  auto gate = std::make_shared<testing::GatedLauncher>(
      std::make_shared<DefaultCodexLauncher>(fake_.paths(), fake_.context()));
  auto provider = fake_.provider(kCodexStartLimit, gate);
  // The launcher finishes its work only once the reply has been cancelled.
  cancel_when(*provider, [&] { return gate->entries() == 1; }, [&] { gate->open(); });
  EXPECT_EQ(codex_live_connection(*provider), nullptr);
  EXPECT_EQ(fake_.calls("initialize"), 0u);
  expect_app_servers_gone();
}

TEST_F(CodexCancelTest, DuringInitialize) {
  script([](json& s) { s["on"].erase("initialize"); });
  auto provider = fake_.provider();
  cancel_when(*provider, [&] { return fake_.calls("initialize") == 1; });
  EXPECT_EQ(codex_live_connection(*provider), nullptr);
  expect_app_servers_gone();

  // The next reply starts afresh.
  script([](json& s) { s["on"]["turn/start"] = json::array({answer({{"turn", {{"id", "tu1"}}}}), completed_notification("completed")}); });
  testing::RunningReply again(*provider, request_with_key("t_1"));
  EXPECT_EQ(again.rest(), std::vector<StreamEvent>{StreamEvent{StreamEvent::Done{}}});
}

TEST_F(CodexCancelTest, BeforeTheTurnStarted) {
  script([](json& s) { s["on"].erase("turn/start"); });
  auto provider = fake_.provider();
  cancel_when(*provider, [&] { return fake_.calls("turn/start") == 1; });
  testing::pause_briefly();
  EXPECT_EQ(fake_.calls("turn/interrupt"), 0u);
  // The connection survives a cancelled reply.
  EXPECT_NE(codex_live_connection(*provider), nullptr);
}

TEST_F(CodexCancelTest, AfterTheTurnStartedTheTurnIsInterrupted) {
  script([](json& s) {
    s["on"]["turn/start"][0].push_back(first_words());
    s["on"]["turn/interrupt"] = json::array({answer(json::object()), completed_notification("interrupted")});
  });
  auto provider = fake_.provider();
  cancel_after_first_words(*provider);
  // The fake writes its log after it answers, so the reply can end before the line is there.
  ASSERT_TRUE(testing::eventually([&] { return fake_.calls("turn/interrupt") == 1u; }));
  const auto received = fake_.received();
  EXPECT_EQ(received.back(), R"({"id":4,"jsonrpc":"2.0","method":"turn/interrupt","params":{"threadId":"th1","turnId":"tu1"}})");
}

TEST_F(CodexCancelTest, AnInterruptionNeverConfirmedEndsWithinTheBound) {
  script([](json& s) { s["on"]["turn/start"][0].push_back(first_words()); });
  auto provider = fake_.provider();
  const auto started = rt::Clock::now();
  cancel_after_first_words(*provider);
  ASSERT_TRUE(testing::eventually([&] { return fake_.calls("turn/interrupt") == 1u; }));
  EXPECT_GE(rt::Clock::now() - started, 2s);
}

}  // namespace
}  // namespace ramifex::providers
