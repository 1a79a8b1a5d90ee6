// New threads through the dispatcher: a root thread's name and model, a branch with its
// model check across two holds of the canvas, a comparison's check order, its grouped
// threads, its events and a send that fails while an earlier reply runs.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/commands/thread_commands.hpp"
#include "core/engine/busy.hpp"
#include "core/ops/branch.hpp"
#include "tests/app/commands/thread_fixture.hpp"

namespace ramifex::app::commands {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::anchor_json;
using testing::block_id;
using testing::message_id;
using testing::thread_id;

// Creates threads by adding a root, branching from a block and comparing models, then checks the
// answers against the canvas in memory and on disk. The fixture's three parents share their
// messages and note and differ only in id and model, so a table of refusals can tell which check
// answered first. Comparisons also start replies, so those tests let the harness settle before
// they read the disk. The last test puts a wrapper around the shell to make storage fail between
// two sends.
const std::string kParent = thread_id("p");
const std::string kBlank = thread_id("e");  // its model is ""
const std::string kAway = thread_id("w");   // its model's provider is away
const std::string kBlock = block_id("1");

// The comment is attached to kBlock, the block these tests branch from, so a branch made there
// inherits exactly one note. The ids of messages and blocks repeat in each parent, which is why an
// anchor needs the thread id too.
model::Thread parent_thread(std::string id, std::string model) {
  model::Thread thread = testing::thread(std::move(id), "Parent");
  thread.model = std::move(model);
  thread.messages = {testing::user_message(message_id("1"), {testing::block(kBlock, "Plan the launch party for friday")}),
                     testing::assistant_message(message_id("2"), {testing::block(block_id("2"), "Sure")})};
  thread.notes.comments.push_back(model::Comment{"c_note00000000", kBlock, "Mind the budget", {}, std::nullopt});
  return thread;
}

class ThreadCreateTest : public ::testing::Test {
 protected:
  // Three threads is the count the refusal tests expect to find unchanged. "gone:model" is left
  // out of the hub's list on purpose.
  ThreadCreateTest() {
    harness.hub->models = {"test:m", "test:n", "test:o"};
    harness.put(parent_thread(kParent, "test:m"));
    harness.put(parent_thread(kBlank, ""));
    harness.put(parent_thread(kAway, "gone:model"));
  }

  std::size_t thread_count() { return harness.in_memory().threads.size(); }

  testing::ThreadsHarness harness;
};

json frame_json(int x, int y, int w, int h) { return json{{"x", x}, {"y", y}, {"w", w}, {"h", h}}; }

TEST_F(ThreadCreateTest, RootThreadsAreMainThenUntitledOnTheHubsDefaultModel) {
  // Starts from a canvas without threads, where the first root is named Main; the fixture's canvas
  // already holds three.
  testing::ThreadsHarness empty;
  empty.hub->default_model_ref = "test:n";
  // No arguments, null and a null frame all mean that no position was given.
  for (const char* args : {"{}", "null", R"({"frame":null})"}) {
    auto view = empty.call("thread_add_root", args);
    ASSERT_TRUE(view.has_value()) << view.error();
  }
  const auto canvas = empty.on_disk();
  const auto& order = canvas.manifest.thread_order;
  ASSERT_EQ(order.size(), 3u);
  EXPECT_EQ(canvas.threads.at(order[0]).name, "Main");
  EXPECT_EQ(canvas.threads.at(order[1]).name, "Untitled");
  for (const auto& id : order) {
    EXPECT_EQ(canvas.threads.at(id).model, "test:n");
    EXPECT_EQ(canvas.threads.at(id).parent, std::nullopt);
    EXPECT_EQ(canvas.manifest.ui.at(id).w, std::nullopt) << "no frame";
  }

  auto placed = empty.call_json("thread_add_root", {{"frame", frame_json(10, 20, 300, 200)}});
  ASSERT_TRUE(placed.has_value()) << placed.error();
  const auto on_disk = empty.on_disk();
  // A new thread goes to the end of the order, so the last id is the one just placed.
  const auto& ui = on_disk.manifest.ui.at(on_disk.manifest.thread_order.back());
  EXPECT_EQ((std::array{ui.x, ui.y, ui.w, ui.h}), (std::array<std::optional<int>, 4>{10, 20, 300, 200}));

  EXPECT_EQ(empty.call_json("thread_add_root", {{"frame", frame_json(0, 0, 0, 200)}}).error(), "A window needs a size.");
  EXPECT_EQ(empty.on_disk().threads.size(), 4u) << "a refused frame creates nothing";
  EXPECT_EQ(testing::CommandHarness().call("thread_add_root").error(), kNoCanvasOpen);
}

TEST_F(ThreadCreateTest, BranchChecksInOrder) {
  // An empty model is refused in two ways. For kParent it differs from the parent's "test:m" and
  // isn't offered, so it is unknown. For kBlank it equals the parent's own model, which gets it
  // past that check, and it is then refused for being empty.
  const struct {
    json args;
    std::string answer;
  } cases[] = {
      {{{"anchor", anchor_json(kParent, kBlock)}, {"model", "other:x"}}, "Unknown model: other:x"},
      {{{"anchor", anchor_json(kParent, kBlock)}, {"model", ""}}, "Unknown model: "},
      {{{"anchor", anchor_json(kBlank, kBlock)}, {"model", ""}}, "A model is required."},
      {{{"anchor", anchor_json("t_nope", kBlock)}, {"model", "test:m"}}, "No such thread: t_nope"},
      {{{"anchor", anchor_json(kParent, "b_nope")}, {"model", "test:m"}},
       fmt::format("No such block b_nope in thread {}", kParent)},
      {{{"anchor", anchor_json(kParent, kBlock)}, {"model", "test:m"}, {"frame", frame_json(0, 0, 300, 0)}},
       "A window needs a size."},
  };
  for (const auto& each : cases) {
    EXPECT_EQ(harness.call_json("thread_branch", each.args).error(), each.answer) << each.args.dump();
  }
  EXPECT_EQ(thread_count(), 3u) << "nothing created";
  EXPECT_EQ(testing::CommandHarness().call("thread_branch", cases[0].args.dump()).error(), kNoCanvasOpen);
}

TEST_F(ThreadCreateTest, ABranchKeepsItsParentsModelWhileThatProviderIsAway) {
  // "gone:model" isn't offered by the hub and passes only because it is the parent's own model;
  // the same check refuses "other:x" for kParent.
  auto answer = harness.call_json("thread_branch", {{"anchor", anchor_json(kAway, kBlock)},
                                                    {"model", "gone:model"},
                                                    {"frame", frame_json(5, 6, 320, 240)}});
  ASSERT_TRUE(answer.has_value()) << answer.error();
  // The answer is a pair: the canvas view, then the id of the new thread.
  ASSERT_TRUE(answer->is_array() && answer->size() == 2u);
  const std::string id = answer->at(1);
  EXPECT_TRUE(answer->at(0).at("data").at("threads").contains(id));

  const auto canvas = harness.on_disk();
  const auto& branch = canvas.threads.at(id);
  // Worked out again from the same anchor, so the test follows the rule for names and inherited
  // notes without repeating it. The new branch in the canvas doesn't matter, as the anchor points
  // into the parent.
  const auto start = ops::branch_from_block(canvas.threads, {kAway, kBlock});
  EXPECT_EQ(branch.name, start->name);
  EXPECT_EQ(branch.model, "gone:model");
  EXPECT_EQ(branch.parent, (model::Anchor{kAway, kBlock}));
  EXPECT_EQ(branch.notes.inherited, start->inherited);
  EXPECT_EQ(branch.notes.inherited.size(), 1u);
  EXPECT_EQ(canvas.manifest.ui.at(id).w, 320);
  // A group belongs to comparisons; a single branch has none.
  EXPECT_EQ(canvas.manifest.ui.at(id).group, std::nullopt);
}

// An empty frames list means that no positions were given and passes the count check, which lets
// most cases leave it out.
json compare_args(std::vector<std::string> models, std::string prompt, json frames = json::array(),
                  std::string thread = kParent) {
  return json{{"anchor", anchor_json(thread, kBlock)}, {"models", models}, {"prompt", prompt}, {"frames", frames}};
}

TEST_F(ThreadCreateTest, CompareChecksInOrder) {
  harness.hub->models.push_back("gone:x");  // offered by the hub, not in the canvas's registry
  // The expected text comes from the same lookup in the canvas's registry, so this case proves
  // which check answers without fixing its wording.
  const std::string unresolved =
      engine::resolve_model(*harness.open_engine()->registry->read(), "gone:x").error();
  const json one_frame = json::array({frame_json(0, 0, 100, 100)});
  // Several cases break two rules at once to show which is tested first. An unknown model with a
  // blank prompt is answered for the model. No models with one frame is a count mismatch, 0
  // against 1, before it is an empty choice; without the frame the same list gets "Pick at least
  // one model."
  const struct {
    json args;
    std::string answer;
  } cases[] = {
      {compare_args({"test:m", "nope:x"}, " "), "Unknown model: nope:x"},
      {compare_args({"test:m"}, " \n "), "Write the first prompt."},
      {compare_args({"test:m", "test:n", "test:o"}, "Go", json::array({frame_json(0, 0, 1, 1), frame_json(0, 0, 1, 1)})),
       "One position per model."},
      {compare_args({}, "Go", one_frame), "One position per model."},
      {compare_args({"test:m"}, "Go", json::array({frame_json(0, 0, 100, 0)})), "A window needs a size."},
      {compare_args({"test:m", "gone:x"}, "Go"), unresolved},
      {compare_args({}, "Go"), "Pick at least one model."},
      {compare_args({"test:m", "test:n", "test:m"}, "Go"), "Each model can be picked once."},
      {compare_args({"test:m"}, "Go", json::array(), "t_nope"), "No such thread: t_nope"},
  };
  for (const auto& each : cases) {
    EXPECT_EQ(harness.call_json("thread_compare", each.args).error(), each.answer) << each.args.dump();
  }
  EXPECT_EQ(thread_count(), 3u) << "nothing created";
  EXPECT_TRUE(harness.shell->emitted("canvas:changed").empty()) << "no event";
  EXPECT_EQ(testing::CommandHarness().call("thread_compare", compare_args({"test:m"}, "Go").dump()).error(),
            kNoCanvasOpen);
}

TEST_F(ThreadCreateTest, CompareMakesOneGroupedBranchPerModelAndSendsThePrompt) {
  // The models are given in the reverse of the hub's order and the prompt has leading spaces, so
  // the checks below show that the given order is kept and the prompt is stored trimmed.
  auto answer = harness.call_json("thread_compare", compare_args({"test:n", "test:m"}, "  Which is best?"));
  ASSERT_TRUE(answer.has_value()) << answer.error();
  const std::vector<std::string> ids = answer->at(1);
  ASSERT_EQ(ids.size(), 2u);
  // Both replies must have ended before the disk is read, or a thread could still lack its second
  // message.
  ASSERT_TRUE(harness.settle());

  const auto canvas = harness.on_disk();
  const auto title = ops::branch_from_block(canvas.threads, {kParent, kBlock})->name;
  const auto group = canvas.manifest.ui.at(ids[0]).group;
  ASSERT_TRUE(group && model::is_valid_id(*group, model::COMPARE_GROUP_PREFIX));
  // Each name is the title a plain branch would get, a middle dot and the part of the model after
  // the colon, so "test:n" gives "n".
  const std::string expected_names[] = {title + " \u00B7 n", title + " \u00B7 m"};
  for (std::size_t i = 0; i < ids.size(); ++i) {
    const auto& thread = canvas.threads.at(ids[i]);
    EXPECT_EQ(thread.name, expected_names[i]);
    EXPECT_EQ(canvas.manifest.ui.at(ids[i]).group, group);
    EXPECT_EQ(canvas.manifest.ui.at(ids[i]).w, std::nullopt);
    EXPECT_EQ(thread.parent, (model::Anchor{kParent, kBlock}));
    ASSERT_EQ(thread.messages.size(), 2u) << "the prompt and its reply";
    EXPECT_EQ(thread.notes.deliveries.at(thread.messages[0].id).size(), 1u) << "its own copy of the parent's note";
    EXPECT_EQ(thread.messages[0].blocks[0].md, "Which is best?");
  }

  // The comparison's own event shows both threads before any message; each send's follows,
  // in model order.
  const auto events = harness.shell->emitted("canvas:changed");
  ASSERT_GE(events.size(), 3u);
  const auto first = json::parse(events[0].text).at("data").at("threads");
  for (const auto& id : ids) EXPECT_TRUE(first.at(id).at("messages").empty());
  // Returns the index of the first event in which the thread has a message, or the number of
  // events if there is none. The last check below rules that value out for the second thread, and
  // the one before it puts the first thread earlier still.
  auto first_with_message = [&](const std::string& id) {
    for (std::size_t i = 0; i < events.size(); ++i) {
      if (!json::parse(events[i].text).at("data").at("threads").at(id).at("messages").empty()) return i;
    }
    return events.size();
  };
  EXPECT_LT(first_with_message(ids[0]), first_with_message(ids[1]));
  EXPECT_LT(first_with_message(ids[1]), events.size());
}

TEST_F(ThreadCreateTest, CompareFramesArePlacedOneForOne) {
  // Each frame has its own x and height (0 and 80, 120 and 90, 240 and 99), so two swapped
  // positions would fail both checks.
  const json frames = json::array({frame_json(0, 0, 100, 80), frame_json(120, 0, 110, 90), frame_json(240, 0, 120, 99)});
  auto answer = harness.call_json("thread_compare", compare_args({"test:m", "test:n", "test:o"}, "Go", frames));
  ASSERT_TRUE(answer.has_value()) << answer.error();
  ASSERT_TRUE(harness.settle());
  const std::vector<std::string> ids = answer->at(1);
  const auto ui = harness.on_disk().manifest.ui;
  for (std::size_t i = 0; i < ids.size(); ++i) {
    EXPECT_EQ(ui.at(ids[i]).x, frames[i]["x"].get<int>());
    EXPECT_EQ(ui.at(ids[i]).h, frames[i]["h"].get<int>());
  }
}

// Forwards to the harness's shell, and once the first send's own "canvas:changed" is out,
// takes the threads folder away so that the next send cannot store its message.
class BreakAfterFirstSend final : public AppHandle {
 public:
  BreakAfterFirstSend(std::shared_ptr<testing::FakeShell> shell, fs::path threads)
      : shell_(std::move(shell)), threads_(std::move(threads)) {}
  // The event is passed on before anything breaks, so the page still sees the first send. The
  // first "canvas:changed" belongs to the comparison itself, which is why the count waits for the
  // second.
  void emit(std::string_view event, std::string_view payload) override {
    shell_->emit(event, payload);
    if (event == "canvas:changed" && ++changes_ == 2) {
      // The suffix is added to a copy, since += changes a path in place and threads_ must keep the
      // real name for restore().
      fs::rename(threads_, fs::path(threads_) += ".away");
      // A plain file now holds the folder's name, so the folder can't simply be created again by
      // the next write.
      std::ofstream(threads_) << "not a folder";
    }
  }
  void set_main_window_title(std::string title) override { shell_->set_main_window_title(std::move(title)); }
  void request_exit(std::optional<std::int32_t> code) override { shell_->request_exit(code); }
  StateRegistry& state() override { return shell_->state(); }
  void post(std::function<void()> work) override { shell_->post(std::move(work)); }

  void restore() {
    // The file has to go first, because a folder can't be renamed onto a plain file.
    fs::remove(threads_);
    fs::rename(fs::path(threads_) += ".away", threads_);
  }

 private:
  std::shared_ptr<testing::FakeShell> shell_;
  fs::path threads_;
  int changes_ = 0;
};

TEST(ThreadCompareSendTest, AFailingSecondSendIsTheAnswerWhileTheFirstReplyRuns) {
  // The scripted reply waits on this gate, which keeps the first thread busy until the test has
  // made its checks.
  rt::Oneshot<> gate = rt::oneshot();
  testing::ThreadsHarness harness(std::make_shared<testing::ScriptedProvider>(
      testing::ProviderScript{testing::await_gate(std::move(gate.receiver)), testing::delta("Hi"), testing::done()}));
  harness.hub->models = {"test:m", "test:n"};
  harness.put(parent_thread(kParent, "test:m"));
  auto hooked = std::make_shared<BreakAfterFirstSend>(harness.shell, harness.folder() / "threads");
  // Only the dispatcher is replaced. The wrapper forwards state() to the same shell, so commands
  // still find the canvas the harness opened.
  harness.dispatcher = std::make_unique<CommandDispatcher>(hooked);

  auto answer = harness.call_json("thread_compare", compare_args({"test:m", "test:n"}, "Go"));
  ASSERT_FALSE(answer.has_value());
  EXPECT_TRUE(answer.error().starts_with("io: ")) << answer.error();

  auto engine = harness.open_engine();
  const auto canvas = harness.in_memory();
  const auto& order = canvas.manifest.thread_order;
  // The parent and both branches: the failed send doesn't take back the threads that were already
  // created.
  ASSERT_EQ(order.size(), 3u);
  const std::string first = order[1];
  const std::string second = order[2];
  EXPECT_EQ(engine::running_threads(*engine), std::vector<std::string>{first}) << "the first reply still runs";
  // Read from memory, as the message could not be stored while the folder was away.
  EXPECT_EQ(canvas.threads.at(second).messages.size(), 1u) << "kept in memory, not replied to";

  // The folder must be back before the gate opens, because the first reply stores its message when
  // it ends.
  hooked->restore();
  gate.sender.send({});
  EXPECT_TRUE(harness.settle());
}

}  // namespace
}  // namespace ramifex::app::commands
