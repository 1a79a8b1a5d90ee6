/*
 * Runs a Codex connection against a scripted fake app-server and compares what callers get, and
 * what the fake receives, with exact texts. connect() installs the script, starts the child
 * through prepare_codex_home and hands it to codex_start_io; ask() then sends one request and
 * blocks for its answer. The fake reacts to a method with the actions listed under "on", in order,
 * so a test decides which lines cross the pipe and when the child exits. Refusals and reaping
 * happen apart from the asking thread, so they are polled with eventually instead of being checked
 * at once.
 */
#include "core/providers/codex_connection.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "tests/support/eventually.hpp"
#include "tests/support/fake_codex_fixture.hpp"
#include "tests/support/process_probe.hpp"

namespace ramifex::providers {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing::answer;
using testing::FakeCodex;
using testing::notify;

// Nothing here cancels it, so a wait ends with an answer, a close or its deadline.
const rt::CancelToken kNoCancel;
constexpr auto kPatience = 30s;

// An unexpected answer records a failure and gives "(answered)", so the caller's comparison fails
// readably too; reading error() from an answered reply would be undefined.
std::string failure_text(const std::expected<json, CodexRequestError>& reply) {
  EXPECT_FALSE(reply);
  return reply ? std::string("(answered)") : reply.error().text;
}

// Resident memory of this process, in bytes.
std::size_t resident_bytes() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    // The kernel gives this value in kB. Cutting the six characters of the label leaves padding,
    // digits and a unit; stoul skips the first and stops at the last, so "VmRSS:   2048 kB" gives
    // 2048 * 1024 = 2097152.
    if (line.starts_with("VmRSS:")) return std::stoul(line.substr(6)) * 1024;
  }
  return 0;
}

class CodexConnectionTest : public ::testing::Test {
 protected:
  // The script has to be in place before prepare_codex_home, because that call already starts the
  // child that follows it.
  std::shared_ptr<CodexConnection> connect(const json& script) {
    fake_.script(script);
    auto server = prepare_codex_home(fake_.paths(), fake_.context());
    EXPECT_TRUE(server) << server.error();
    // Read before the next line moves the server, and its child with it, into the connection.
    pid_ = server->child.pid();
    return codex_start_io(3, std::move(*server));
  }

  std::expected<json, CodexRequestError> ask(const std::shared_ptr<CodexConnection>& connection,
                                              const std::string& method) {
    return codex_request(connection, method, json::object(), kNoCancel, rt::Clock::now() + kPatience);
  }

  FakeCodex fake_;
  // The child of the latest connect(). A test that connects repeatedly must finish its checks on
  // one child before starting the next.
  pid_t pid_ = -1;
};

TEST_F(CodexConnectionTest, ClassifiesWhatTheAppServerSends) {
  const json params_for_th1 = {{"threadId", "th1"}, {"turnId", "tu1"}};
  // The probe is the connection's first request, so it waits under the number 1. The ids -1, 1.5,
  // "1" and 99 must not complete it: the string "1" is not the number 1. Garbage and empty lines
  // are passed over, and the real answer comes last, which shows that none of the lines before it
  // ended the connection.
  auto connection = connect({{"on",
                              {{"probe",
                                json::array({
                                    json{{"send", {{"id", 7}, {"jsonrpc", "2.0"}, {"method", "item/tool/call"}}}},
                                    json{{"send", {{"id", "abc"}, {"jsonrpc", "2.0"}, {"method", "x/y"}}}},
                                    // Same id as the waiting request: still a request from the app-server.
                                    json{{"send", {{"id", 1}, {"method", "z"}, {"params", params_for_th1}}}},
                                    json{{"raw", "garbage {"}},
                                    json{{"raw", ""}},
                                    json{{"send", {{"id", -1}, {"result", "wrong"}}}},
                                    json{{"send", {{"id", 1.5}, {"result", "wrong"}}}},
                                    json{{"send", {{"id", "1"}, {"result", "wrong"}}}},
                                    json{{"send", {{"id", 99}, {"result", "nobody's"}}}},
                                    json{{"send", {{"id", nullptr}, {"method", "n/one"}, {"params", params_for_th1}}}},
                                    notify("n/two", {{"threadId", "th-unknown"}}),
                                    notify("n/three", {{"turnId", "tu1"}}),
                                    notify("n/four", params_for_th1),
                                    answer("right"),
                                })}}}});
  // Subscribed before the probe goes out, so the notifications sent ahead of its answer have a
  // receiver.
  auto subscription = subscribe_codex_thread(connection, "th1");
  ASSERT_TRUE(subscription);
  EXPECT_EQ(ask(connection, "probe"), json("right"));

  std::vector<std::string> methods;
  // The app-server stays alive, so the loop ends when 200 ms pass without a further notification,
  // not by a close.
  while (auto notification = subscription->next(rt::Clock::now() + 200ms, kNoCancel)) {
    methods.push_back((*notification)["method"]);
  }
  // A null id counts as no id, which makes "n/one" a notification. "n/two" belongs to another
  // thread and "n/three" names no thread, so neither is delivered.
  EXPECT_EQ(methods, (std::vector<std::string>{"n/one", "n/four"}));

  // nlohmann::json writes object keys in sorted order, so "error" precedes "id" and the text can
  // be cut right before the id. -32601 is JSON-RPC's code for an unknown method.
  const std::string refusal = R"({"error":{"code":-32601,"message":"Ramifex does not support this request"},"id":)";
  // ask() does not wait for the refusals to be written. Four lines are due: the probe and one
  // refusal for each of the three requests.
  ASSERT_TRUE(testing::eventually([&] { return fake_.received().size() >= 4; }));
  const auto received = fake_.received();
  EXPECT_EQ(received[0], R"({"id":1,"jsonrpc":"2.0","method":"probe","params":{}})");
  // The id goes back in the type it came in: a number stays a number and a string keeps its
  // quotes.
  EXPECT_EQ(received[1], refusal + R"(7,"jsonrpc":"2.0"})");
  EXPECT_EQ(received[2], refusal + R"("abc","jsonrpc":"2.0"})");
  EXPECT_EQ(received[3], refusal + R"(1,"jsonrpc":"2.0"})");
}

TEST_F(CodexConnectionTest, AnswersGoToTheirOwnRequests) {
  auto connection = connect({{"on",
                              {{"first", json::array({json{{"hold", true}}})},
                               {"second", json::array({answer("for second"), json{{"answerHeld", "for first"}}})}}}});
  // Both requests go out before either wait. The fake holds the first answer until the second
  // request arrives, so ask() would block here until its deadline.
  auto first = codex_send_request(connection, "first", json::object());
  auto second = codex_send_request(connection, "second", json::object());
  EXPECT_EQ(second.wait(kNoCancel, rt::Clock::now() + kPatience), json("for second"));
  EXPECT_EQ(first.wait(kNoCancel, rt::Clock::now() + kPatience), json("for first"));
}

TEST_F(CodexConnectionTest, ErrorAnswers) {
  // The text is looked for from the inside out: a message that is itself JSON gives its inner
  // error.message, another message is used as it stands, and an error without a message is printed
  // whole after "Codex error: ".
  auto connection = connect(
      {{"on",
        {{"inner", json::array({json{{"error", {{"code", 1}, {"message", R"({"error":{"message":"inner words"}})"}}}}})},
         {"plain", json::array({json{{"error", {{"message", "plain words"}}}}})},
         {"bare", json::array({json{{"error", {{"code", -32000}, {"data", {1, 2}}}}}})},
         {"value", json::array({json{{"error", "just text"}}})},
         {"neither", json::array({json{{"empty", true}}})}}}});
  EXPECT_EQ(failure_text(ask(connection, "inner")), "inner words");
  EXPECT_EQ(failure_text(ask(connection, "plain")), "plain words");
  EXPECT_EQ(failure_text(ask(connection, "bare")), R"(Codex error: {"code":-32000,"data":[1,2]})");
  EXPECT_EQ(failure_text(ask(connection, "value")), R"(Codex error: "just text")");
  // The answer made by the "empty" action counts as a success with a null result, not as an error.
  EXPECT_EQ(ask(connection, "neither"), json(nullptr));
}

TEST_F(CodexConnectionTest, ClosingTexts) {
  // With the "é" in front the line has 601 characters; the closing text keeps the last 500, which
  // are exactly the y's.
  const std::string long_line = std::string(100, 'x') + std::string(500, 'y');
  // Only blanks within the last 8192 bytes: the words before them are out of reach.
  const std::string huge = std::string(200, 'h') + std::string(9000, ' ');
  struct Case {
    const char* name;
    json before_exit;
    std::string expected;
  };
  const Case cases[] = {
      {"a stderr line", json::array({json{{"stderr", "\n  error: not signed in\n\n"}}}),
       "Codex exited: error: not signed in"},
      {"nothing", json::array(), "Codex exited unexpectedly"},
      {"only blanks", json::array({json{{"stderr", " \n\t "}}}), "Codex exited unexpectedly"},
      {"over 500 characters", json::array({json{{"stderr", "é" + long_line}}}),
       "Codex exited: " + std::string(500, 'y')},
      {"over 8192 bytes", json::array({json{{"stderr", huge}}}), "Codex exited unexpectedly"},
  };
  for (const Case& c : cases) {
    json actions = c.before_exit;
    // The exit comes last, so the stderr text is written before the child ends.
    actions.push_back(json{{"exit", 1}});
    auto connection = connect({{"on", {{"probe", actions}}}});
    EXPECT_EQ(failure_text(ask(connection, "probe")), c.expected) << c.name;
    EXPECT_EQ(codex_closing_text(*connection), c.expected) << c.name;
    EXPECT_TRUE(connection->closed()) << c.name;
    // The connection is still held here, so the reaping does not depend on releasing it.
    EXPECT_TRUE(testing::eventually([&] { return testing::reaped_by_us(pid_); })) << c.name;
  }
}

TEST_F(CodexConnectionTest, AfterTheCloseNothingIsWritten) {
  auto connection = connect({{"on", {{"probe", json::array({json{{"stderr", "bye"}}, json{{"exit", 0}}})}}}});
  EXPECT_EQ(failure_text(ask(connection, "probe")), "Codex exited: bye");
  // Taken after the close, as the baseline that neither the later request nor the subscription may
  // add a line to.
  const auto before = fake_.received();
  const auto started = rt::Clock::now();
  EXPECT_EQ(failure_text(ask(connection, "again")), "Codex exited: bye");
  EXPECT_LT(rt::Clock::now() - started, kPatience / 2) << "answered at once, not at its deadline";
  auto subscription = subscribe_codex_thread(connection, "th1");
  ASSERT_FALSE(subscription);
  EXPECT_EQ(subscription.error(), "Codex exited: bye");
  EXPECT_EQ(fake_.received(), before);
}

TEST_F(CodexConnectionTest, StoppedWinsOverTheLaterExit) {
  // No method has a reaction, so the request stays pending until it is failed. The "late" text
  // appears once stdin ends, as a rival for the closing text.
  auto connection = connect({{"on", json::object()}, {"onStdinEnd", json::array({json{{"stderr", "late"}}})}});
  auto waiting = codex_send_request(connection, "never-answered", json::object());
  auto subscription = subscribe_codex_thread(connection, "th1");
  ASSERT_TRUE(subscription);
  // One call fails the waiting request, closes the subscription and leads to the child's end, as
  // the checks below show.
  fail_pending_requests(*connection, kCodexStopped);
  EXPECT_EQ(failure_text(waiting.wait(kNoCancel, rt::Clock::now() + kPatience)), "Codex was stopped");
  EXPECT_EQ(subscription->next(rt::Clock::now() + kPatience, kNoCancel).error(), rt::RecvError::Closed);
  EXPECT_TRUE(testing::eventually([&] { return testing::reaped_by_us(pid_); }));
  EXPECT_TRUE(testing::eventually([&] { return connection->closed(); }));
  // Leaves time for the exit to be handled after the close; the first reason given must still
  // stand.
  testing::pause_briefly();
  EXPECT_EQ(codex_closing_text(*connection), "Codex was stopped");
}

TEST_F(CodexConnectionTest, ASecondSubscriptionEndsTheFirst) {
  auto connection = connect({{"on", {{"ping", json::array({notify("n", {{"threadId", "th1"}}), answer(1)})}}}});
  auto first = subscribe_codex_thread(connection, "th1");
  auto second = subscribe_codex_thread(connection, "th1");
  ASSERT_TRUE(first && second);
  // Subscribing again to the same thread closes the earlier subscription instead of sharing the
  // notifications.
  EXPECT_EQ(first->next(rt::Clock::now() + kPatience, kNoCancel).error(), rt::RecvError::Closed);
  EXPECT_EQ(ask(connection, "ping"), json(1));
  EXPECT_TRUE(second->next(rt::Clock::now() + kPatience, kNoCancel));
  {
    // Releasing the ended first subscription leaves the second in place.
    auto gone = std::move(*first);
  }
  // The earlier notification has already been taken, so the next wait succeeds only if this ping
  // delivers a new one.
  EXPECT_EQ(ask(connection, "ping"), json(1));
  EXPECT_TRUE(second->next(rt::Clock::now() + kPatience, kNoCancel));
}

TEST_F(CodexConnectionTest, AnAppServerThatClosesItsOutputButLivesIsKilled) {
  auto connection = connect({{"on", {{"probe", json::array({json{{"closeStdout", true}}, json{{"sleep", 60000}}})}}}});
  const auto started = rt::Clock::now();
  EXPECT_EQ(failure_text(ask(connection, "probe")), "Codex exited unexpectedly");
  // The sleeping child would not exit by itself. The request fails no sooner than 2 s after it was
  // asked, so the end of the output alone does not fail it at once.
  EXPECT_GE(rt::Clock::now() - started, 2s);
  EXPECT_TRUE(testing::eventually([&] { return testing::reaped_by_us(pid_); }));
}

TEST_F(CodexConnectionTest, ALineWithoutEndClosesTheConnectionWithoutGrowing) {
  auto connection = connect({{"on", {{"probe", json::array({json{{"bigLine", 20'000'000}}, json{{"sleep", 60000}}})}}}});
  // Measured before the big line is sent. The limit below allows growth of 19 * 1048576 = 19922944
  // bytes, slightly less than the 20000000 of the line, so holding the whole line in resident
  // memory would exceed it.
  [[maybe_unused]] const std::size_t before = resident_bytes();  // unused under the address sanitizer
  EXPECT_EQ(failure_text(ask(connection, "probe")), "Codex exited unexpectedly");
#if !defined(__SANITIZE_ADDRESS__)
  // The address sanitizer keeps freed memory in quarantine: resident size tells nothing there.
  EXPECT_LT(resident_bytes(), before + (std::size_t{19} << 20));
#endif
  EXPECT_TRUE(testing::eventually([&] { return testing::reaped_by_us(pid_); }));
}

TEST_F(CodexConnectionTest, DeeplyNestedLinesAreIgnored) {
  // The deeply nested line costs just itself: the answer behind it still arrives and the
  // connection stays open.
  auto connection = connect({{"on", {{"probe", json::array({json{{"nested", 100'000}}, answer("after")})}}}});
  EXPECT_EQ(ask(connection, "probe"), json("after"));
  EXPECT_FALSE(connection->closed());
}

}  // namespace
}  // namespace ramifex::providers
