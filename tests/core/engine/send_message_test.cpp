/*
 * Checks what sending a message does to a thread's notes, staged items and canvas format.
 * `pending_notes` works out which comments and marks have not been delivered yet; `send_message`
 * puts them in front of the user's text in the request and files them under the new message's id.
 * The fixture tests send through a scripted provider and wait until no thread is running before
 * they read the thread back. The refusal cases check that a rejected send starts no reply and
 * reports nothing to the sink.
 */
#include "core/engine/send_message.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/engine/busy.hpp"
#include "tests/support/canvas_records.hpp"
#include "tests/support/engine_fixture.hpp"
#include "tests/support/eventually.hpp"

namespace ramifex::engine {
namespace {

using model::MarkState;
using model::NoteKind;
using namespace ramifex::testing;

// Two messages of two blocks each: b1, b2 | b3, b4.
model::Thread noted_thread() {
  model::Thread t = thread("t_talk00000000", "Talk");
  t.model = "test:m";
  // A thread named by the user gets no automatic title, so the provider sees no request beyond the
  // reply itself.
  t.named_by_user = true;
  t.messages = {user_message("m1", {block("b1", "one"), block("b2", "two")}),
                assistant_message("m2", {block("b3", "three"), block("b4", "four")})};
  return t;
}

std::vector<std::string> summary(const std::vector<model::Note>& notes) {
  std::vector<std::string> lines;
  for (const model::Note& n : notes) {
    // Indexed by the numeric value of `NoteKind`, so the order of these words must follow the
    // order of the enum.
    const char* kind[] = {"comment", "confirm", "reject", "withdraw"};
    lines.push_back(std::string(kind[static_cast<int>(n.kind)]) + " " + n.block_id + " " + n.block_text +
                    (n.text ? " " + *n.text : ""));
  }
  return lines;
}

// Order follows the thread's blocks first: "later-block" has the earliest time, 1, but b3 comes
// after b1 and b2. Within b1 the comments sort by time, 10 before 20, and the two at 20 keep the
// order they were added in. A comment already delivered in m1 is left out, and so is one whose
// block is not in the thread.
TEST(PendingNotes, BlockOrderThenCommentsByTimeThenMarks) {
  model::Thread t = noted_thread();
  t.notes.comments = {comment("b3", "later-block", 1), comment("b1", "second", 20), comment("b1", "first", 10),
                      comment("b1", "tie", 20), comment("b2", "delivered", 5, "m1"), comment("b_gone", "orphan", 1)};
  // The second field is the mark as it stands now, the third the one last delivered, and only a
  // difference yields a note. Confirm against nothing gives "confirm", nothing against Reject
  // gives "withdraw", Reject against Reject gives no note, and Reject against Confirm gives
  // "reject" with the new state.
  t.notes.marks = {model::Mark{"b1", MarkState::Confirm, std::nullopt},
                   model::Mark{"b2", std::nullopt, MarkState::Reject},
                   model::Mark{"b3", MarkState::Reject, MarkState::Reject},
                   model::Mark{"b4", MarkState::Reject, MarkState::Confirm}};
  EXPECT_EQ(summary(pending_notes(t)),
            (std::vector<std::string>{"comment b1 one first", "comment b1 one second", "comment b1 one tie",
                                      "confirm b1 one", "withdraw b2 two", "comment b3 three later-block",
                                      "reject b4 four"}));
}

class SendMessageTest : public ::testing::Test {
 protected:
  std::shared_ptr<ScriptedProvider> provider = std::make_shared<ScriptedProvider>(ProviderScript{delta("ok"), done()});

  // Sends and waits for the reply to settle; the new user message's id.
  std::string send(EngineFixture& fx, std::string_view text = "Next") {
    auto sent = send_message(*fx.engine, "t_talk00000000", text, fx.sink);
    EXPECT_TRUE(sent.has_value());
    // The reply goes on after `send_message` returns. Without this wait the tests would read the
    // thread while it may still be changing.
    EXPECT_TRUE(eventually([&] { return running_threads(*fx.engine).empty(); }));
    return sent.value_or("");
  }
};

TEST_F(SendMessageTest, NotesTravelWithTheMessageAndAreMarkedDelivered) {
  model::Canvas canvas;
  model::Thread t = noted_thread();
  // Inherited notes go out ahead of the thread's own and are cleared once delivered, so they
  // travel only once.
  t.notes.inherited = {note(NoteKind::Confirm, "b_parent", "from the parent")};
  t.notes.comments = {comment("b1", "why", 10), comment("b_gone", "orphan", 11)};
  t.notes.marks = {model::Mark{"b3", std::nullopt, MarkState::Confirm},
                   model::Mark{"b4", MarkState::Reject, MarkState::Reject}};
  add(canvas, std::move(t));
  EngineFixture fx(std::move(canvas), provider);
  const std::string id = send(fx);

  const model::Thread sent = fx.thread("t_talk00000000");
  EXPECT_TRUE(sent.notes.inherited.empty());
  EXPECT_EQ(summary(sent.notes.deliveries.at(id)),
            (std::vector<std::string>{"confirm b_parent from the parent", "comment b1 one why", "withdraw b3 three"}));
  // The orphan comment on b_gone is stamped with the message id too, although it does not appear
  // among the deliveries. It therefore won't come up as pending again.
  for (const model::Comment& c : sent.notes.comments) EXPECT_EQ(c.delivered_in, id) << c.text;
  // The withdrawn mark on b3 is gone, since both its states would now be empty. The one on b4
  // stays: its current and delivered states already agreed, so it was neither sent nor changed.
  EXPECT_EQ(sent.notes.marks, (std::vector<model::Mark>{model::Mark{"b4", MarkState::Reject, MarkState::Reject}}));
  EXPECT_FALSE(sent.notes.attached.contains(id));
  // The notes lead the user turn of the next request.
  EXPECT_EQ(std::get<model::Turn::User>(provider->requests()[0].turns.back().value).text,
            "[Notes on earlier messages]\n- Confirmed: \"from the parent\"\n- Comment on \"one\": why\n"
            "- Withdrew earlier mark on: \"three\"\n\nNext");
}

TEST_F(SendMessageTest, PlainMessageGetsNoNotesEntries) {
  model::Canvas canvas;
  add(canvas, noted_thread());
  EngineFixture fx(std::move(canvas), provider);
  const std::string id = send(fx, "  Hello  ");
  const model::Thread sent = fx.thread("t_talk00000000");
  // With nothing to deliver, the maps get no entry for the message at all, not even an empty list.
  EXPECT_FALSE(sent.notes.deliveries.contains(id));
  EXPECT_FALSE(sent.notes.attached.contains(id));
  // Index 2 is the new message, after the two that `noted_thread` sets up. Its text is stored
  // without the surrounding spaces.
  EXPECT_EQ(sent.messages[2].id, id);
  EXPECT_EQ(sent.messages[2].role, model::MessageRole::User);
  ASSERT_EQ(sent.messages[2].blocks.size(), 1u);
  EXPECT_EQ(sent.messages[2].blocks[0].md, "Hello");
}

TEST_F(SendMessageTest, StagedItemsMoveOntoTheMessageAndRaiseAnOldCanvas) {
  // Items attached to a message need canvas format 2. A canvas at format 1 is raised when staged
  // items are sent, and one already at 2 stays there.
  for (const std::uint32_t format : {1u, 2u}) {
    model::Canvas canvas;
    canvas.manifest.format = format;
    model::Thread t = noted_thread();
    t.notes.staged = {attached_block(model::Anchor{"t_x", "b_x"}, "X", "quoted")};
    add(canvas, std::move(t));
    EngineFixture fx(std::move(canvas), provider);
    const std::string id = send(fx);
    const model::Thread sent = fx.thread("t_talk00000000");
    EXPECT_TRUE(sent.notes.staged.empty());
    EXPECT_EQ(sent.notes.attached.at(id).size(), 1u);
    EXPECT_EQ(fx.engine->canvas->lock()->manifest.format, 2u);
    // Only the raised canvas has to have its manifest written out; the test for a send without
    // staged items shows that the file is otherwise absent.
    if (format == 1) {
      EXPECT_NE(read_file(fx.folder / "ramifex.json").find("\"format\": 2"), std::string::npos);
    }
  }
}

TEST_F(SendMessageTest, OldCanvasWithoutStagedItemsStaysAtFormatOne) {
  model::Canvas canvas;
  canvas.manifest.format = 1;
  add(canvas, noted_thread());
  EngineFixture fx(std::move(canvas), provider);
  send(fx);
  EXPECT_EQ(fx.engine->canvas->lock()->manifest.format, 1u);
  EXPECT_FALSE(std::filesystem::exists(fx.folder / "ramifex.json"));
}

TEST_F(SendMessageTest, RefusalsLeaveTheThreadIdle) {
  struct Case {
    const char* name;
    std::string thread_id;
    std::string text;
    bool importing;
    std::string error;
  };
  // The first case also settles the order of checks: the thread doesn't exist, but the blank text
  // is reported first. Spaces, newlines and tabs alone count as blank.
  const std::vector<Case> cases = {
      {"blank text, even for an unknown thread", "t_none", " \n\t", false, "Message cannot be empty."},
      {"unknown thread", "t_none", "Hi", false, "No such thread: t_none"},
      {"file still being read for the thread", "t_talk00000000", "Hi", true, "Wait for the files to finish reading."},
  };
  for (const Case& c : cases) {
    model::Canvas canvas;
    add(canvas, noted_thread());
    EngineFixture fx(std::move(canvas), provider);
    if (c.importing) {
      // An import entry naming this thread stands for a file still being read, and its presence
      // alone is enough to refuse the send.
      fx.engine->import_map->lock()->emplace("i_000000000000",
                                             ImportEntry{"i_000000000000", "a.pdf", "t_talk00000000", {}});
    }
    EXPECT_EQ(send_message(*fx.engine, c.thread_id, c.text, fx.sink).error(), model::CoreError::message(c.error))
        << c.name;
    EXPECT_TRUE(running_threads(*fx.engine).empty()) << c.name;
    EXPECT_TRUE(fx.sink->calls().empty()) << c.name;
  }
}

TEST_F(SendMessageTest, FileOfAnotherThreadDoesNotBlock) {
  model::Canvas canvas;
  add(canvas, noted_thread());
  EngineFixture fx(std::move(canvas), provider);
  fx.engine->import_map->lock()->emplace("i_000000000000", ImportEntry{"i_000000000000", "a.pdf", "t_other", {}});
  send(fx);
  // Two messages from the start, the one just sent and the reply make four, so the import for
  // "t_other" held nothing up.
  EXPECT_EQ(fx.thread("t_talk00000000").messages.size(), 4u);
}

}  // namespace
}  // namespace ramifex::engine
