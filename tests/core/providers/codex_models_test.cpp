/*
 * Checks how probe_codex_models turns the app-server's model/list answers into an ordered list of
 * ModelInfo. A provider starts the fake when it has no live connection, sends initialize and
 * initialized, then asks for one page after another; later probes on that provider skip the start.
 * answer_lists() queues the pages, and the fake's log shows which calls were made. The last tests
 * hold, cut short or cancel the start, and check that a failed start leaves neither a child nor a
 * live connection.
 */
#include "core/providers/codex_models.hpp"

#include <gtest/gtest.h>

#include "tests/support/eventually.hpp"
#include "tests/support/fake_codex_fixture.hpp"
#include "tests/support/process_probe.hpp"
#include "tests/support/running_reply.hpp"

namespace ramifex::providers {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing::answer;
using testing::FakeCodex;

// The model is set last, so it wins over one given in extra.
json item(const std::string& model, json extra = json::object()) {
  extra["model"] = model;
  return extra;
}

// Keeps the order, which is what the ordering tests compare.
std::vector<std::string> refs(const std::vector<ModelInfo>& models) {
  std::vector<std::string> out;
  for (const ModelInfo& model : models) out.push_back(model.model_ref);
  return out;
}

class CodexProbeTest : public ::testing::Test {
 protected:
  // Queues one answer for each model/list call, in order; the last one is repeated for further
  // calls, which the page limit test relies on. The other methods keep their answers from
  // codex_basics.
  void answer_lists(const std::vector<json>& results) {
    json script = testing::codex_basics();
    json calls = json::array();
    for (const json& result : results) calls.push_back(json::array({answer(result)}));
    script["on"]["model/list"] = calls;
    fake_.script(script);
  }

  FakeCodex fake_;
  const rt::CancelToken no_cancel_;
};

TEST_F(CodexProbeTest, OrdersTheDefaultFirstAndSkipsWhatIsNotShown) {
  const json is_default = {{"isDefault", true}};
  struct Case {
    const char* name;
    json data;
    std::vector<std::string> expected;
  };
  // Flags count only as JSON booleans: "yes" does not make a default and "true" does not hide. The
  // first visible default moves to the front and the rest keep their order, so a second default
  // stays in its place and a hidden default is dropped. Items that are not objects or lack a text
  // model are skipped, and data that is no list gives an empty result, not an error.
  const std::vector<Case> cases = {
      {"default moved to the front", {item("A"), item("B", is_default), item("C")}, {"codex:B", "codex:A", "codex:C"}},
      {"no default keeps Codex's order",
       {item("A"), item("B", {{"isDefault", false}}), item("C", {{"isDefault", "yes"}})},
       {"codex:A", "codex:B", "codex:C"}},
      {"the first of two defaults", {item("A"), item("B", is_default), item("C", is_default)},
       {"codex:B", "codex:A", "codex:C"}},
      {"hidden and unusable items",
       {item("A", {{"hidden", true}}), item("B", {{"hidden", false}}), item("C", {{"hidden", "true"}}),
        json{{"displayName", "no model"}}, json{{"model", 5}}, json("text"), item("D", {{"hidden", true}, {"isDefault", true}})},
       {"codex:B", "codex:C"}},
      {"no items", json::array(), {}},
      {"data not a list", json{{"model", "A"}}, {}},
  };
  std::vector<json> results;
  for (const Case& c : cases) results.push_back(json{{"data", c.data}});
  answer_lists(results);
  // A single provider serves every case, so the answers are used up in the order of the table and
  // a second loop over the same cases matches them.
  auto provider = fake_.provider();
  for (const Case& c : cases) {
    auto models = probe_codex_models(*provider, no_cancel_);
    ASSERT_TRUE(models) << c.name;
    EXPECT_EQ(refs(*models), c.expected) << c.name;
  }
  // The handshake belongs to the connection and not to the probe: it happens once, while the list
  // is asked for once per case.
  EXPECT_EQ(fake_.calls("initialize"), 1u);
  EXPECT_EQ(fake_.calls("initialized"), 1u);
  EXPECT_EQ(fake_.calls("model/list"), cases.size());
}

TEST_F(CodexProbeTest, LabelsAndContextWindows) {
  // An empty displayName is kept as it is, while one that is not text falls back to the model's
  // name. The answers carry no context window; the expected ones differ by model, and a model
  // without a known window gets nullopt.
  answer_lists({json{{"data",
                      {item("gpt-5-codex", {{"displayName", "GPT-5 Codex"}}), item("o3", {{"displayName", ""}}),
                       item("gpt-4o", {{"displayName", 4}})}}}});
  auto models = probe_codex_models(*fake_.provider(), no_cancel_);
  ASSERT_TRUE(models);
  EXPECT_EQ(*models, (std::vector<ModelInfo>{{"codex:gpt-5-codex", "GPT-5 Codex", 400000},
                                            {"codex:o3", "", 200000},
                                            {"codex:gpt-4o", "gpt-4o", std::nullopt}}));
}

TEST_F(CodexProbeTest, ALiveConnectionIsOnlyAskedForTheList) {
  answer_lists({json{{"data", json::array()}}});
  auto provider = fake_.provider();
  ASSERT_TRUE(probe_codex_models(*provider, no_cancel_));
  ASSERT_TRUE(probe_codex_models(*provider, no_cancel_));
  // The ids count the requests on one connection. "initialized" is a notification without an id,
  // so the two list requests get 2 and 3.
  const auto received = fake_.received();
  ASSERT_EQ(received.size(), 4u);
  EXPECT_EQ(received[0],
            R"({"id":1,"jsonrpc":"2.0","method":"initialize","params":{"clientInfo":{"name":"ramifex","title":"Ramifex","version":"0.1.2"}}})");
  EXPECT_EQ(received[1], R"({"jsonrpc":"2.0","method":"initialized"})");
  EXPECT_EQ(received[2], R"({"id":2,"jsonrpc":"2.0","method":"model/list","params":{}})");
  EXPECT_EQ(received[3], R"({"id":3,"jsonrpc":"2.0","method":"model/list","params":{}})");
  EXPECT_EQ(fake_.starts().size(), 1u);
}

TEST_F(CodexProbeTest, LaterPagesAreJoinedInOrder) {
  // A cursor is opaque and goes back exactly as it came, whether text or object; null ends the
  // paging.
  answer_lists({json{{"data", {item("A")}}, {"nextCursor", "page-2"}},
                json{{"data", {item("B", {{"isDefault", true}})}}, {"nextCursor", {{"opaque", 1}}}},
                json{{"data", {item("C")}}, {"nextCursor", nullptr}}});
  auto models = probe_codex_models(*fake_.provider(), no_cancel_);
  ASSERT_TRUE(models);
  // B comes from the second page and still leads, so the default is chosen after the pages have
  // been joined.
  EXPECT_EQ(refs(*models), (std::vector<std::string>{"codex:B", "codex:A", "codex:C"}));
  const auto received = fake_.received();
  ASSERT_EQ(received.size(), 5u);
  EXPECT_EQ(received[3], R"({"id":3,"jsonrpc":"2.0","method":"model/list","params":{"cursor":"page-2"}})");
  EXPECT_EQ(received[4], R"({"id":4,"jsonrpc":"2.0","method":"model/list","params":{"cursor":{"opaque":1}}})");
}

TEST_F(CodexProbeTest, PagesStopAtTheLimit) {
  // The repeated answer offers another page without end. The limit has to stop it, and what was
  // gathered so far is returned as a success. Each page adds one model and repeats are kept, so
  // the number of models equals the number of pages.
  answer_lists({json{{"data", {item("A")}}, {"nextCursor", "again"}}});
  auto models = probe_codex_models(*fake_.provider(), no_cancel_);
  ASSERT_TRUE(models);
  EXPECT_EQ(models->size(), static_cast<std::size_t>(kCodexModelPages));
  EXPECT_EQ(fake_.calls("model/list"), static_cast<std::size_t>(kCodexModelPages));
}

TEST_F(CodexProbeTest, Failures) {
  json script = testing::codex_basics();
  // The message is itself JSON; the probe returns its inner text, as the connection does for a
  // single request.
  script["on"]["model/list"] = json::array({json{{"error", {{"message", R"({"error":{"message":"not allowed"}})"}}}}});
  fake_.script(script);
  auto failed = probe_codex_models(*fake_.provider(), no_cancel_);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "not allowed");

  // This launcher points at a program that does not exist, so the probe fails while starting, and
  // the start's own text has to reach the caller unchanged.
  auto launcher_failed = fake_.provider(kCodexStartLimit, [&] {
    CodexHomePaths paths = fake_.paths();
    paths.program = fake_.root() / "missing";
    return std::make_shared<DefaultCodexLauncher>(paths, fake_.context());
  }());
  failed = probe_codex_models(*launcher_failed, no_cancel_);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "Couldn't start Codex at " + (fake_.root() / "missing").string() +
                                ": No such file or directory (os error 2). Is it installed?");
}

TEST_F(CodexProbeTest, AnInitializeNeverAnsweredFailsAtTheStartLimitAndKillsTheAppServer) {
  json script = testing::codex_basics();
  // Without a scripted answer the handshake stays open until the limit or a cancel ends it.
  script["on"].erase("initialize");
  fake_.script(script);
  // Long enough for the fake, sanitized and on a loaded machine, to start and log itself before
  // the limit kills it.
  auto provider = fake_.provider(5s);
  auto failed = probe_codex_models(*provider, no_cancel_);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(),
            "Codex didn't respond within 5 s of starting. Try again; if it keeps happening, check that  codex "
            "app-server  runs in Terminal.");
  // A slow start may not have logged itself yet when the limit passed.
  ASSERT_TRUE(testing::eventually([&] { return !fake_.starts().empty(); }));
  // The provider keeps the child to itself, so its pid is taken from the fake's log.
  const pid_t pid = fake_.starts().at(0)["pid"];
  EXPECT_TRUE(testing::eventually([&] { return testing::reaped_by_us(pid); }));
  // A connection that failed its handshake must not be kept for later callers.
  EXPECT_EQ(codex_live_connection(*provider), nullptr);
}

TEST_F(CodexProbeTest, ACancelledProbeUndoesItsStart) {
  json script = testing::codex_basics();
  script["on"].erase("initialize");
  fake_.script(script);
  auto provider = fake_.provider();
  rt::CancelToken refresh_limit;
  std::thread limit([&] {
    // Cancels only after initialize has arrived, so the cancel lands in the middle of the start
    // and not before it.
    EXPECT_TRUE(testing::eventually([&] { return fake_.calls("initialize") == 1; }));
    refresh_limit.cancel();
  });
  auto failed = probe_codex_models(*provider, refresh_limit);
  // Joined before the assertions: a failing ASSERT returns at once, and destroying a thread that
  // is still joinable ends the whole process.
  limit.join();
  ASSERT_FALSE(failed);
  // A cancel is a failure without a text, unlike the failures above, which have one to show.
  EXPECT_EQ(failed.error(), std::nullopt);
  const pid_t pid = fake_.starts().at(0)["pid"];
  EXPECT_TRUE(testing::eventually([&] { return testing::reaped_by_us(pid); }));
  EXPECT_EQ(codex_live_connection(*provider), nullptr);
}

TEST_F(CodexProbeTest, AProbeWaitingForTheStartUsesTheStartOfAReply) {
  answer_lists({json{{"data", {item("A")}}}});
  // Wraps the real launcher and holds it until open(), which keeps the start pending for as long
  // as the test needs.
  auto gate = std::make_shared<testing::GatedLauncher>(
      std::make_shared<DefaultCodexLauncher>(fake_.paths(), fake_.context()));
  auto provider = fake_.provider(kCodexStartLimit, gate);
  rt::CancelToken reply_token;
  testing::RunningReply reply(*provider, engine::TurnRequest{"t1", "A", "", {model::Turn{model::Turn::User{"hi"}}}},
                              reply_token);
  // The reply must own the start before the probe begins; otherwise the probe could be the one to
  // start the app-server.
  ASSERT_TRUE(gate->wait_entered());
  // Starts out as a success with an empty list, so the check on its contents is what proves that
  // the probe filled it. It is read only after the join.
  std::expected<std::vector<ModelInfo>, CodexFailure> models;
  std::thread probe([&] { models = probe_codex_models(*provider, no_cancel_); });
  // Gives the probe time to reach its wait for the start that is still held.
  testing::pause_briefly();
  gate->open();
  probe.join();
  ASSERT_TRUE(models);
  EXPECT_EQ(refs(*models), std::vector<std::string>{"codex:A"});
  // One launch and one handshake served both the reply and the probe.
  EXPECT_EQ(gate->entries(), 1);
  EXPECT_EQ(fake_.calls("initialize"), 1u);
  reply_token.cancel();
}

}  // namespace
}  // namespace ramifex::providers
