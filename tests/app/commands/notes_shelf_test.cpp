// Comments, marks and the shelf through the dispatcher: the order of the tests, what is
// stored and written, the mark toggle as the model's view of it changes, and which users
// keep an imported file when its shelf entry goes, and the imports that its folder waits for.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>

#include "app/commands/notes_shelf_commands.hpp"
#include "core/attachments/content_id.hpp"
#include "core/engine/busy.hpp"
#include "core/engine/import_readers.hpp"
#include "core/store/attachments_index.hpp"
#include "core/store/canvas_folder.hpp"
#include "core/store/shelf_file.hpp"
#include "tests/app/commands/thread_fixture.hpp"
#include "tests/support/eventually.hpp"
#include "tests/support/fake_extractor.hpp"
#include "tests/support/temp_dir.hpp"

namespace ramifex::app::commands {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::anchor_json;
using testing::FakeExtraction;
using testing::block_id;
using testing::message_id;
using testing::thread_id;

const std::string kAlpha = thread_id("a");
const std::string kFirst = block_id("1");
const std::string kSecond = block_id("2");
const std::string kAnswer = block_id("3");

// One thread: a user message of two blocks and a reply of one.
model::Thread alpha_thread() {
  model::Thread thread = testing::thread(kAlpha, "Alpha");
  thread.model = std::string(testing::kTestModel);
  thread.messages = {testing::user_message(message_id("1"), {testing::block(kFirst, "First point"),
                                                             testing::block(kSecond, "Second point")}),
                     testing::assistant_message(message_id("2"), {testing::block(kAnswer, "The answer")})};
  return thread;
}

class NotesShelfTest : public ::testing::Test {
 protected:
  NotesShelfTest() { harness.put(alpha_thread()); }

  model::Thread stored() { return harness.on_disk().threads.at(kAlpha); }

  testing::ThreadsHarness harness;
};

TEST_F(NotesShelfTest, CommentAddTestsTheTextBeforeTheAnchor) {
  const std::string nowhere = thread_id("zz");
  const struct {
    json anchor;
    std::string text;
    std::string answer;
  } cases[] = {
      {anchor_json(nowhere, kFirst), " \n\t", std::string(kEmptyComment)},
      {anchor_json(nowhere, kFirst), "Note", fmt::format("No such thread: {}", nowhere)},
      {anchor_json(kAlpha, block_id("9")), "Note", fmt::format("No such block {} in thread {}", block_id("9"), kAlpha)},
  };
  for (const auto& each : cases) {
    EXPECT_EQ(harness.call_json("comment_add", {{"anchor", each.anchor}, {"text", each.text}}).error(), each.answer);
  }
  EXPECT_TRUE(stored().notes.comments.empty());

  auto view = harness.call_json("comment_add", {{"anchor", anchor_json(kAlpha, kSecond)}, {"text", "  Check this \n"}});
  ASSERT_TRUE(view.has_value()) << view.error();
  const auto comments = stored().notes.comments;
  ASSERT_EQ(comments.size(), 1u);
  EXPECT_TRUE(model::is_valid_id(comments[0].id, model::COMMENT_PREFIX));
  EXPECT_EQ(comments[0].block_id, kSecond);
  EXPECT_EQ(comments[0].text, "Check this");
  EXPECT_EQ(comments[0].delivered_in, std::nullopt);
  EXPECT_TRUE(harness.shell->emitted("canvas:changed").empty()) << "no event";
}

TEST_F(NotesShelfTest, CommentDeleteRemovesOneCommentAndKeepsTheOthersInOrder) {
  for (const char* text : {"one", "two", "three"}) {
    ASSERT_TRUE(harness.call_json("comment_add", {{"anchor", anchor_json(kAlpha, kFirst)}, {"text", text}}));
  }
  const auto before = stored().notes.comments;
  EXPECT_EQ(harness.call_json("comment_delete", {{"threadId", "t_nope"}, {"commentId", before[1].id}}).error(),
            "No such thread: t_nope");
  EXPECT_EQ(harness.call_json("comment_delete", {{"threadId", kAlpha}, {"commentId", "c_missing"}}).error(),
            "No such comment: c_missing");
  ASSERT_TRUE(harness.call_json("comment_delete", {{"threadId", kAlpha}, {"commentId", before[1].id}}));
  const auto after = stored().notes.comments;
  ASSERT_EQ(after.size(), 2u);
  EXPECT_EQ(after[0], before[0]);
  EXPECT_EQ(after[1], before[2]);
}

TEST_F(NotesShelfTest, MarkToggleFollowsWhatTheModelWasTold) {
  auto toggle = [&](std::string_view kind) {
    auto answer = harness.call_json("mark_toggle", {{"anchor", anchor_json(kAlpha, kFirst)}, {"kind", kind}});
    EXPECT_TRUE(answer.has_value()) << answer.error();
    return stored().notes.marks;
  };
  using model::Mark;
  using enum model::MarkState;
  EXPECT_EQ(toggle("confirm"), (std::vector{Mark{kFirst, Confirm, std::nullopt}}));
  EXPECT_TRUE(toggle("confirm").empty()) << "a mark the model never saw leaves no trace";

  toggle("confirm");
  harness.send(kAlpha);  // delivers the mark
  ASSERT_TRUE(harness.settle());
  EXPECT_EQ(stored().notes.marks, (std::vector{Mark{kFirst, Confirm, Confirm}}));
  EXPECT_EQ(toggle("confirm"), (std::vector{Mark{kFirst, std::nullopt, Confirm}})) << "kept for its withdrawal";
  EXPECT_EQ(toggle("confirm"), (std::vector{Mark{kFirst, Confirm, Confirm}}));
  EXPECT_EQ(toggle("reject"), (std::vector{Mark{kFirst, Reject, Confirm}}));

  EXPECT_EQ(harness.call_json("mark_toggle", {{"anchor", anchor_json(kAlpha, "b_x")}, {"kind", "reject"}}).error(),
            fmt::format("No such block b_x in thread {}", kAlpha));
}

TEST_F(NotesShelfTest, ShelfExtractAppendsACopyEveryTime) {
  EXPECT_EQ(harness.call_json("shelf_extract", {{"anchor", anchor_json("t_gone", kFirst)}}).error(),
            "No such thread: t_gone");
  ASSERT_TRUE(harness.call_json("shelf_extract", {{"anchor", anchor_json(kAlpha, kAnswer)}}));
  ASSERT_TRUE(harness.call_json("shelf_extract", {{"anchor", anchor_json(kAlpha, kAnswer)}}));
  const auto shelf = harness.on_disk().shelf;
  ASSERT_EQ(shelf.size(), 2u);
  EXPECT_NE(shelf[0].id, shelf[1].id);
  for (const auto& item : shelf) {
    EXPECT_TRUE(model::is_valid_id(item.id, model::SHELF_ITEM_PREFIX));
    EXPECT_EQ(item.kind, model::ShelfKind::Block);
    EXPECT_EQ(item.source, (model::Anchor{kAlpha, kAnswer}));
    EXPECT_EQ(item.file, std::nullopt);
    EXPECT_EQ(item.md, "The answer");
  }
}

std::string file_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

const std::string kFile = "a-0123456789abcdef";
const std::string kEntry = "s_entry0000000";

// A canvas with the thread and a file on the shelf, in the index and on disk; `use` adds
// another user of the file, or none.
class ShelfCanvas {
 public:
  ShelfCanvas() { harness.put(alpha_thread()); }

  void file_on_shelf(const std::string& id, const std::function<void(model::Canvas&)>& use) {
    harness.edit([&](model::Canvas& canvas) {
      model::AttachmentMeta meta;
      meta.id = id;
      meta.name = "doc.txt";
      canvas.attachments.push_back(meta);
      canvas.shelf.push_back(model::ShelfItem{kEntry, model::ShelfKind::File, std::nullopt, id, "", {}});
      if (use) use(canvas);
      ASSERT_TRUE(store::save_shelf(canvas));
      ASSERT_TRUE(store::save_attachments_index(canvas));
      ASSERT_TRUE(store::save_thread(canvas, kAlpha));
    });
    fs::create_directories(folder(id));
    std::ofstream(folder(id) / "doc.txt") << "text";
  }

  fs::path folder(const std::string& id) { return harness.folder() / "attachments" / id; }
  std::string index_text() { return file_text(harness.folder() / "attachments.json"); }

  testing::ThreadsHarness harness;
};

model::MergeItem merge_of(model::Turn turn) {
  return model::MergeItem{"g_merge0000000", {kAlpha, kFirst}, "Alpha", std::nullopt, {std::move(turn)}, {}};
}

TEST(ShelfRemoveTest, AFileInUseStaysAndAnUnusedOneGoes) {
  const std::string marker = fmt::format("see \x01" "att:{}:doc.txt\x01 here", kFile);
  using Notes = model::ThreadNotes;
  auto notes_of = [](model::Canvas& canvas) -> Notes& { return canvas.threads.at(kAlpha).notes; };
  const struct {
    std::string user;
    std::function<void(model::Canvas&)> use;
    bool index_kept;
    bool folder_kept;
  } cases[] = {
      {"staged", [&](model::Canvas& c) { notes_of(c).staged.push_back(testing::attached_file(kFile, "doc.txt")); }, true, true},
      {"attached", [&](model::Canvas& c) { notes_of(c).attached[message_id("1")] = {testing::attached_file(kFile, "doc.txt")}; }, true, true},
      {"document", [&](model::Canvas& c) { notes_of(c).documents[message_id("1")] = testing::attached_file(kFile, "doc.txt"); }, true, true},
      {"marker in a merged slice", [&](model::Canvas& c) { notes_of(c).merges.push_back(merge_of({model::Turn::Context{"Notes", marker, std::nullopt}})); }, true, true},
      {"merged turn without text", [&](model::Canvas& c) { notes_of(c).merges.push_back(merge_of({model::Turn::Context{"Document", "", kFile}})); }, true, true},
      {"another shelf entry", [&](model::Canvas& c) { c.shelf.push_back(model::ShelfItem{"s_other0000000", model::ShelfKind::File, std::nullopt, kFile, "", {}}); }, true, true},
      {"none", nullptr, false, false},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.user);
    ShelfCanvas canvas;
    canvas.file_on_shelf(kFile, each.use);
    const std::string index_before = canvas.index_text();
    ASSERT_TRUE(canvas.harness.call_json("shelf_remove", {{"id", kEntry}}));
    const auto disk = canvas.harness.on_disk();
    EXPECT_TRUE(disk.shelf.empty() || disk.shelf[0].id != kEntry);
    EXPECT_EQ(canvas.index_text() == index_before, each.index_kept);
    EXPECT_EQ(disk.attachments.empty(), !each.index_kept);
    EXPECT_EQ(fs::exists(canvas.folder(kFile)), each.folder_kept);
  }
}

// Imports are stored once per content: one that has named this content may be filing into its
// folder, any other may not.
TEST(ShelfRemoveTest, OnlyAnImportOfTheSameContentKeepsTheFolder) {
  const struct {
    std::string label;
    std::optional<std::string> content;
    bool folder_kept;
  } cases[] = {
      {"the same content", kFile, true},
      {"another content", "a-fedcba9876543210", false},
      {"a file not read yet", std::nullopt, false},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.label);
    ShelfCanvas canvas;
    canvas.file_on_shelf(kFile, nullptr);
    auto engine = canvas.harness.open_engine();
    engine->import_map->lock()->emplace("i_1", engine::ImportEntry{"i_1", "same.txt", std::nullopt, {}, each.content});
    ASSERT_TRUE(canvas.harness.call_json("shelf_remove", {{"id", kEntry}}));
    EXPECT_TRUE(canvas.harness.on_disk().attachments.empty());
    EXPECT_EQ(fs::exists(canvas.folder(kFile)), each.folder_kept);
    engine->import_map->lock()->clear();
  }
}

// Real imports held in their extraction: the removed item's folder goes at once when the import
// reads something else, and otherwise outlives the import only when the import filed it again.
TEST(ShelfRemoveTest, AFolderThatWaitsForAnImportOfItsContentGoesUnlessThatImportFilesIt) {
  const std::string content = "text";
  const std::string id = attachments::attachment_id_of(content);
  const struct {
    std::string label;
    std::string dropped;  // the dropped file's content
    FakeExtraction::Answer answer;
    bool kept_at_removal;
    bool filed_again;
  } cases[] = {
      {"another content", "other text", FakeExtraction::Answer::Text, false, false},
      {"the same content, filed", content, FakeExtraction::Answer::Text, true, true},
      {"the same content, the read broke down", content, FakeExtraction::Answer::Throw, true, false},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.label);
    ShelfCanvas canvas;
    auto& harness = canvas.harness;
    testing::FakeExtractor fake;
    harness.shell->state().manage(std::make_shared<engine::ImportReaders>(engine::ReaderBounds{4, 4}, fake.tools()));
    // A text that failed before is read again by an import of the same content, so that import
    // waits in its extraction too.
    canvas.file_on_shelf(id, [](model::Canvas& c) { c.attachments[0].text = model::TextStatus::failed("broken"); });
    auto held = std::make_shared<testing::Gate>();
    fake.set("doc.txt", FakeExtraction::at(each.answer, held));
    testing::TempDir inbox;
    testing::write_file(inbox.path() / "doc.txt", each.dropped);
    ASSERT_TRUE(harness.call_json("attachments_import", {{"paths", json::array({(inbox.path() / "doc.txt").string()})},
                                                          {"target", {{"kind", "rail"}}}}));
    ASSERT_TRUE(fake.wait_started(1));

    ASSERT_TRUE(harness.call_json("shelf_remove", {{"id", kEntry}}));
    EXPECT_TRUE(harness.on_disk().attachments.empty());
    EXPECT_EQ(fs::exists(canvas.folder(id)), each.kept_at_removal);

    held->open();
    auto engine = harness.open_engine();
    ASSERT_TRUE(testing::eventually([&] { return engine->import_map->lock()->empty(); }));
    const auto disk = harness.on_disk();
    const bool indexed = std::ranges::find(disk.attachments, id, &model::AttachmentMeta::id) != disk.attachments.end();
    EXPECT_EQ(indexed, each.filed_again);
    EXPECT_EQ(fs::exists(canvas.folder(id) / "doc.txt"), each.filed_again);
  }
}

TEST(ShelfRemoveTest, AMissingFolderIsNoFailureAndAnIdOfAnotherFormDeletesNothing) {
  ShelfCanvas canvas;
  auto& harness = canvas.harness;
  canvas.file_on_shelf(kFile, nullptr);
  fs::remove_all(canvas.folder(kFile));
  ASSERT_TRUE(harness.call_json("shelf_remove", {{"id", kEntry}}));
  EXPECT_TRUE(harness.on_disk().attachments.empty());

  canvas.file_on_shelf("notes", nullptr);
  ASSERT_TRUE(harness.call_json("shelf_remove", {{"id", kEntry}}));
  EXPECT_TRUE(harness.on_disk().attachments.empty());
  EXPECT_TRUE(fs::exists(canvas.folder("notes") / "doc.txt"));
}

TEST(ShelfRemoveTest, ABlockEntryChangesOnlyTheShelf) {
  ShelfCanvas canvas;
  auto& harness = canvas.harness;
  canvas.file_on_shelf(kFile, nullptr);
  ASSERT_TRUE(harness.call_json("shelf_extract", {{"anchor", anchor_json(kAlpha, kFirst)}}));
  const auto block_entry = harness.on_disk().shelf.back().id;
  const std::string index_before = canvas.index_text();
  EXPECT_EQ(harness.call_json("shelf_remove", {{"id", "s_none"}}).error(), "No such shelf item: s_none");
  ASSERT_TRUE(harness.call_json("shelf_remove", {{"id", block_entry}}));
  const auto disk = harness.on_disk();
  ASSERT_EQ(disk.shelf.size(), 1u);
  EXPECT_EQ(disk.shelf[0].id, kEntry);
  EXPECT_EQ(canvas.index_text(), index_before);
  EXPECT_TRUE(fs::exists(canvas.folder(kFile) / "doc.txt"));
}

TEST_F(NotesShelfTest, AFailedWriteKeepsTheChangeForTheNextWrite) {
  const fs::path threads = harness.folder() / "threads";
  fs::rename(threads, harness.folder() / "threads.away");
  std::ofstream(threads) << "not a folder";
  auto failed = harness.call_json("comment_add", {{"anchor", anchor_json(kAlpha, kFirst)}, {"text", "kept"}});
  ASSERT_FALSE(failed.has_value());
  EXPECT_TRUE(failed.error().starts_with("io: ")) << failed.error();
  EXPECT_EQ(harness.in_memory().threads.at(kAlpha).notes.comments.size(), 1u);

  fs::remove(threads);
  fs::rename(harness.folder() / "threads.away", threads);
  ASSERT_TRUE(harness.call_json("comment_add", {{"anchor", anchor_json(kAlpha, kFirst)}, {"text", "next"}}));
  const auto comments = stored().notes.comments;
  ASSERT_EQ(comments.size(), 2u);
  EXPECT_EQ(comments[0].text, "kept");
  EXPECT_EQ(comments[1].text, "next");
}

TEST_F(NotesShelfTest, AnAnswerMadeAfterAnotherCanvasOpenedCarriesThatCanvasesView) {
  auto other = store::create_canvas_folder(harness.root / "Other.ramifex", "Other");
  ASSERT_TRUE(other.has_value());
  auto first = harness.open_engine();
  // Made before the first canvas is held: a new engine takes its own canvas's mutex.
  auto next = engine::make_engine(std::move(*other));
  std::uint64_t id = 0;
  {
    auto held = first->canvas->lock();
    const long holders = first.use_count();
    id = harness.start("comment_add", json{{"anchor", anchor_json(kAlpha, kFirst)}, {"text", "late"}}.dump());
    // The command holds the first canvas's engine once it has found it, then waits for its mutex.
    ASSERT_TRUE(testing::eventually([&] { return first.use_count() > holders; }));
    harness.state->open_canvas.replace(std::move(next));
  }
  auto answer = harness.wait(id);
  ASSERT_TRUE(answer.has_value()) << answer.error();
  EXPECT_EQ(answer->at("name"), "Other");
  EXPECT_EQ(first->canvas->lock()->threads.at(kAlpha).notes.comments.size(), 1u);
}

TEST(NotesShelfNoCanvasTest, EachCommandAnswersThatNoCanvasIsOpen) {
  testing::CommandHarness harness;
  const json anchor = anchor_json("t_a", "b_a");
  for (const auto& [name, args] : std::initializer_list<std::pair<std::string_view, json>>{
           {"comment_add", {{"anchor", anchor}, {"text", ""}}},
           {"comment_delete", {{"threadId", "t_a"}, {"commentId", "c_a"}}},
           {"mark_toggle", {{"anchor", anchor}, {"kind", "confirm"}}},
           {"shelf_extract", {{"anchor", anchor}}},
           {"shelf_remove", {{"id", "s_a"}}}}) {
    EXPECT_EQ(harness.call(name, args.dump()).error(), kNoCanvasOpen) << name;
  }
}

}  // namespace
}  // namespace ramifex::app::commands
