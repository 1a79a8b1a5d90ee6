/*
 * Drops real files on an engine and checks what ends up in the canvas, in the sink's list of calls
 * and on disk. A test writes its files with source, pairs each with a filing plan, starts the drop
 * and joins the task before looking at the results. Reading goes through a fake extractor, whose
 * answer, delay or gate is set by file name, so tests choose which file finishes first, fails or
 * hangs. Sink calls pile up during a test, so later checks count from the earlier ones or compare
 * the whole list.
 */
#include "core/engine/file_import.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include <fmt/format.h>

#include "core/attachments/content_id.hpp"
#include "core/engine/attachment_removal.hpp"
#include "core/engine/identity.hpp"
#include "tests/support/canvas_records.hpp"
#include "tests/support/engine_fixture.hpp"
#include "tests/support/eventually.hpp"
#include "tests/support/fake_extractor.hpp"
#include "tests/support/import_drop.hpp"

namespace ramifex::engine {
namespace {

namespace fs = std::filesystem;
using namespace ramifex::testing;
using Answer = FakeExtraction::Answer;
using std::chrono::milliseconds;
using Ops = std::vector<std::string>;

const std::string kThread = "t_here00000000";

// Format 2 is the default so that filing has no format to raise; the format test further down asks
// for 1.
model::Canvas one_thread_canvas(std::uint32_t format = 2) {
  model::Canvas canvas;
  canvas.manifest.format = format;
  add(canvas, thread(kThread, "Here"));
  return canvas;
}

// Stage puts the file on a thread as well as on the shelf, Seed makes a new thread from it, and
// ShelfOnly leaves the threads alone.
FilingPlan stage_here() { return FilingPlan{FilingPlan::Stage{kThread}}; }
FilingPlan seed() { return FilingPlan{FilingPlan::Seed{std::nullopt}}; }
FilingPlan shelf_only() { return FilingPlan{FilingPlan::ShelfOnly{}}; }

std::vector<std::string> names_of(const std::vector<model::AttachmentMeta>& index) {
  std::vector<std::string> names;
  for (const auto& meta : index) names.push_back(meta.name);
  return names;
}

std::vector<std::string> staged_names(const model::Thread& thread) {
  std::vector<std::string> names;
  // std::get throws if a staged item is not a file, so this helper suits only threads that hold
  // nothing but files.
  for (const auto& item : thread.notes.staged) names.push_back(std::get<model::Attached::File>(item.value).name);
  return names;
}

class FileImport : public ::testing::Test {
 protected:
  explicit FileImport(std::uint32_t format = 2) : f(one_thread_canvas(format)) {}

  fs::path source(const std::string& name, std::string_view bytes) {
    const fs::path path = f.dir / "in" / name;
    write_file(path, bytes);
    return path;
  }

  // Returns without waiting, and by then the import entries are already in import_map, which lets
  // a test step in while files are being read. Passing another fixture as on sends the drop to a
  // second engine.
  rt::Task<void> drop(DroppedFiles files, ImportReaders& to, EngineFixture* on = nullptr) {
    return drop_files(on != nullptr ? *on : f, to, std::move(files));
  }
  // ASSERT_TRUE needs a function returning void, and its failure leaves this helper only, not the
  // test that called it.
  void drop_and_wait(DroppedFiles files) {
    ASSERT_TRUE(drop(std::move(files), readers).join().has_value());
  }

  // Copies the canvas under its lock, which is released when the statement ends, so tests can
  // inspect the copy freely.
  model::Canvas canvas() const { return *f.engine->canvas->lock(); }
  // Gives the text of the first notice, or an empty string when there was none.
  std::string only_notice() const {
    for (const SinkCall& call : f.sink->calls()) {
      if (call.op == "notice") return call.text;
    }
    return "";
  }

  EngineFixture f;
  FakeExtractor fake;
  // Built from fake.tools(), so it must stay declared after fake. The first bound limits how many
  // files are read at once, the second how many file contents are held.
  ImportReaders readers{ReaderBounds{4, 4}, fake.tools()};
};

TEST_F(FileImport, FilesAreFiledAndAnnouncedInDropOrderWhenReadInReverse) {
  // The delays make c.md finish first, then b.md, then a.md. The announced lists must still grow
  // in drop order, so a finished file has to wait for those dropped before it.
  fake.set("a.md", FakeExtraction::of(Answer::Text, milliseconds(300)));
  fake.set("b.md", FakeExtraction::of(Answer::Text, milliseconds(150)));
  std::vector<std::vector<std::string>> announced;
  f.sink->on_canvas_changed([&](const model::Canvas& c) { announced.push_back(names_of(c.attachments)); });
  auto filing = drop({{source("a.md", "A"), stage_here()}, {source("b.md", "B"), stage_here()},
                      {source("c.md", "C"), stage_here()}},
                     readers);
  {
    // The lock is confined to this block because the imports need the map to remove their entries;
    // holding it across the join could block them for good.
    auto imports = f.engine->import_map->lock();
    ASSERT_EQ(imports->size(), 3u);
    ImportEntry first = imports->begin()->second;
    first.content_id.reset();  // named once the file has been read, perhaps by now
    EXPECT_EQ(first, (ImportEntry{"i_000000000000", "a.md", kThread, attachments::AttachmentKind::Markdown}));
  }
  ASSERT_TRUE(filing.join().has_value());
  EXPECT_EQ(announced, (std::vector<std::vector<std::string>>{{"a.md"}, {"a.md", "b.md"}, {"a.md", "b.md", "c.md"}}));
  EXPECT_EQ(f.sink->ops(), (Ops{"canvas_changed", "canvas_changed", "canvas_changed"}));
  // Reporting with the canvas locked keeps another filing from changing it between a change and
  // its report.
  for (const SinkCall& call : f.sink->calls()) EXPECT_TRUE(call.canvas_locked);
  const model::Canvas now = canvas();
  EXPECT_EQ(staged_names(now.threads.at(kThread)), (std::vector<std::string>{"a.md", "b.md", "c.md"}));
  ASSERT_EQ(now.shelf.size(), 3u);
  // The id is derived from the bytes, not the name, so the expected value can be computed from "C"
  // alone.
  EXPECT_EQ(now.shelf[2].file, attachments::attachment_id_of("C"));
  EXPECT_TRUE(f.engine->import_map->lock()->empty());
  EXPECT_NE(read_file(f.folder / "attachments.json").find("c.md"), std::string::npos);
  EXPECT_NE(read_file(f.folder / "shelf.json").find(attachments::attachment_id_of("C")), std::string::npos);
}

TEST_F(FileImport, TheSameFileTwiceInOneDropIsFiledOnce) {
  const fs::path path = source("twice.md", "twice");
  drop_and_wait({{path, stage_here()}, {path, stage_here()}});
  const model::Canvas now = canvas();
  EXPECT_EQ(names_of(now.attachments), std::vector<std::string>{"twice.md"});
  EXPECT_EQ(now.shelf.size(), 1u);
  EXPECT_EQ(staged_names(now.threads.at(kThread)), std::vector<std::string>{"twice.md"});
  // The second import changes nothing that is stored, yet it is announced like the first. The
  // content has one folder on disk, counted below.
  EXPECT_EQ(f.sink->ops(), (Ops{"canvas_changed", "canvas_changed"}));
  EXPECT_EQ(std::distance(fs::directory_iterator(f.folder / "attachments"), fs::directory_iterator()), 1);
}

TEST_F(FileImport, AContextDropStagesEachDocumentOnTheThreadMadeForIt) {
  std::string documents;
  {
    // The thread is made before the drop and its id goes into both plans, so the two documents
    // meet on one thread. The lock must be released first, since filing needs it and the drop is
    // waited for.
    auto locked = f.engine->canvas->lock();
    auto made = create_drop_thread(*locked, "test:model", "Documents", std::nullopt);
    ASSERT_TRUE(made.has_value());
    documents = *made;
  }
  const DropTarget target{DropTarget::NewThread{std::nullopt, DropMode::Context}};
  drop_and_wait({{source("one.pdf", "%PDF-1"), filing_plan(target, attachments::AttachmentKind::Pdf, documents)},
                 {source("two.pdf", "%PDF-2"), filing_plan(target, attachments::AttachmentKind::Pdf, documents)}});
  EXPECT_EQ(staged_names(canvas().threads.at(documents)), (std::vector<std::string>{"one.pdf", "two.pdf"}));
  EXPECT_EQ(f.sink->ops(), (Ops{"canvas_changed", "canvas_changed"}));
}

TEST_F(FileImport, WorkFromTextMakesAThreadPerFileAndFocusesIt) {
  // The same kind of text becomes different blocks by extension: .md is split as Markdown, .txt is
  // escaped and shown literally. When a file yields no text, or reading it fails, the new thread
  // has no messages and the file is staged on it instead.
  const struct {
    std::string name;
    std::string content;
    Answer answer;
    std::vector<std::string> blocks;  // of the first message; none: the thread is empty
    bool staged;
  } cases[] = {
      {"plan.md", "# Plan\n\nbody", Answer::Text, {"# Plan", "body"}, false},
      {"notes.txt", "x*y\n(z)", Answer::Text, {"x\\*y  \n\\(z\\)"}, false},
      {"blank.md", "   ", Answer::Empty, {}, true},
      {"broken.pdf", "%PDF", Answer::Failed, {}, true},
  };
  for (const auto& c : cases) {
    fake.set(c.name, FakeExtraction::of(c.answer));
    // The sink keeps the calls of earlier rows, so this row's two calls start at this index. The
    // canvas change must come before the focus, or the focus would name a thread not yet
    // announced.
    auto calls_before = f.sink->calls().size();
    drop_and_wait({{source(c.name, c.content), seed()}});
    std::vector<SinkCall> calls = f.sink->calls();
    ASSERT_EQ(calls.size(), calls_before + 2) << c.name;
    EXPECT_EQ(calls[calls_before].op, "canvas_changed");
    ASSERT_EQ(calls[calls_before + 1].op, "focus_thread");
    // The thread id is generated during filing, so the focus call is where the test learns it.
    const model::Thread made = f.thread(calls[calls_before + 1].thread_id);
    EXPECT_EQ(made.name, name_without_extension(c.name));
    const model::Attached item{model::Attached::File{attachments::attachment_id_of(c.content), c.name}};
    if (c.blocks.empty()) {
      EXPECT_TRUE(made.messages.empty()) << c.name;
      EXPECT_EQ(made.notes.staged, std::vector<model::Attached>{item});
      continue;
    }
    ASSERT_EQ(made.messages.size(), 1u) << c.name;
    EXPECT_EQ(made.messages[0].role, model::MessageRole::Document);
    std::vector<std::string> mds;
    for (const auto& b : made.messages[0].blocks) mds.push_back(b.md);
    EXPECT_EQ(mds, c.blocks) << c.name;
    EXPECT_EQ(made.notes.documents.at(made.messages[0].id), item);
  }
}

TEST_F(FileImport, AnImageOnAThreadGoesOnTheShelfOnly) {
  const DropTarget target{DropTarget::Thread{kThread}};
  // filing_plan is given a thread target but the kind Image, and the result is a shelf entry only.
  // The extractor is never started, as the last check shows.
  drop_and_wait({{source("pic.png", "\x89PNG"), filing_plan(target, attachments::AttachmentKind::Image, std::nullopt)}});
  const model::Canvas now = canvas();
  EXPECT_TRUE(now.threads.at(kThread).notes.staged.empty());
  EXPECT_EQ(now.shelf.size(), 1u);
  EXPECT_EQ(f.sink->ops(), Ops{"canvas_changed"});
  EXPECT_TRUE(fake.started().empty());
}

TEST_F(FileImport, FailuresBecomeNoticesAndTheImportStillEnds) {
  // A folder in the place of attachments.json makes saving the index fail with "Is a directory".
  // The import must still end, with a notice, a canvas change and an empty import map.
  fs::create_directories(f.folder / "attachments.json");
  drop_and_wait({{source("a.md", "A"), stage_here()}});
  const std::string notice = only_notice();
  EXPECT_TRUE(notice.starts_with("Couldn't file \u201ca.md\u201d: Is a directory (os error 21)")) << notice;
  EXPECT_TRUE(notice.ends_with(").")) << notice;
  EXPECT_EQ(f.sink->ops(), (Ops{"notice", "canvas_changed"}));
  EXPECT_TRUE(f.engine->import_map->lock()->empty());
  // Clears the way so that the second half fails only for its own reasons.
  fs::remove(f.folder / "attachments.json");

  // One reader: the second file is read only after the first, by when it is gone.
  ImportReaders one_by_one(ReaderBounds{1, 1}, fake.tools());
  auto crash_held = std::make_shared<testing::Gate>();
  // The gate keeps the single reader busy with crash.md until gone.md has been deleted. Opening it
  // before the removal would let the second file be read in time.
  fake.set("crash.md", FakeExtraction::at(Answer::Throw, crash_held));
  const fs::path gone = source("gone.md", "gone");
  auto filing = drop({{source("crash.md", "crash"), shelf_only()}, {gone, shelf_only()}}, one_by_one);
  fs::remove(gone);
  crash_held->open();
  ASSERT_TRUE(filing.join().has_value());
  std::vector<std::string> notices;
  for (const SinkCall& call : f.sink->calls()) {
    if (call.op == "notice") notices.push_back(call.text);
  }
  // The notice from the first half is still in the list, so the new ones are at 1 and 2. An
  // exception from the extractor gives a notice without a cause, while the missing file gives the
  // system's reason.
  ASSERT_EQ(notices.size(), 3u);
  EXPECT_EQ(notices[1], "Couldn't file \u201ccrash.md\u201d.");
  EXPECT_EQ(notices[2], "Couldn't open the file: No such file or directory (os error 2)");
}

TEST_F(FileImport, TheReportComesInItsOrderAndAFailedRenameShowsTheOldName) {
  defer_canvas_rename(*f.engine, "Renamed");
  // The target name is already taken by a folder, so the rename put off until the import ends must
  // fail. The extra canvas_changed after rename_settled appears only in this failing case; the
  // successful rename to "Moved" ends with rename_settled.
  fs::create_directories(f.dir / "Renamed.ramifex");
  drop_and_wait({{source("plan.md", "# Plan"), seed()}});
  EXPECT_EQ(f.sink->ops(), (Ops{"canvas_changed", "focus_thread", "rename_settled", "canvas_changed"}));
  EXPECT_TRUE(std::holds_alternative<RenameOutcome::Failed>(f.sink->calls()[2].rename->value));

  defer_canvas_rename(*f.engine, "Moved");
  drop_and_wait({{source("more.md", "more"), stage_here()}});
  EXPECT_EQ(f.sink->ops(), (Ops{"canvas_changed", "focus_thread", "rename_settled", "canvas_changed",
                                "canvas_changed", "rename_settled"}));
  EXPECT_EQ(canvas().path, f.dir / "Moved.ramifex");
}

class FileImportFormatOne : public FileImport {
 protected:
  // The test framework creates a fixture through its default constructor, so another format needs
  // a class of its own.
  FileImportFormatOne() : FileImport(1) {}
};

TEST_F(FileImportFormatOne, TheFirstFiledImportRaisesTheFormat) {
  drop_and_wait({{source("a.md", "A"), shelf_only()}});
  EXPECT_EQ(canvas().manifest.format, 2u);
  EXPECT_NE(read_file(f.folder / "ramifex.json").find("\"format\": 2"), std::string::npos);
}

TEST_F(FileImport, ACanvasClosedDuringAnExtractionFilesNothingAndTheContentImportsLater) {
  // This answer keeps the extraction running until it is cancelled, and wait_started below makes
  // sure it has begun before the engine is told to stop.
  fake.set("long.md", FakeExtraction::of(Answer::UntilCancelled));
  ::testing::internal::CaptureStderr();
  auto filing = drop({{source("long.md", "long content"), stage_here()}}, readers);
  ASSERT_TRUE(fake.wait_started(1));
  EXPECT_FALSE(f.engine->cancel_all_and_wait(milliseconds(20)));
  ASSERT_TRUE(filing.join().has_value());
  // A closed canvas gets no sink calls, so the message is looked for on stderr.
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("\u201clong.md\u201d finished reading after its canvas closed; it was not filed.\n"),
            std::string::npos)
      << err;
  EXPECT_TRUE(f.sink->calls().empty());
  EXPECT_TRUE(f.engine->import_map->lock()->empty());
  const fs::path folder = f.folder / "attachments" / attachments::attachment_id_of("long content");
  // The file was copied in before extraction began, so it stays, while text.md was never written.
  // This half-finished folder is what the second import has to cope with.
  EXPECT_TRUE(fs::exists(folder / "long.md"));
  EXPECT_FALSE(fs::exists(folder / "text.md"));

  model::Canvas reopened = one_thread_canvas();
  EngineFixture again(std::move(reopened));
  // The second engine's folder becomes a link to the first one, so both see the same files while
  // the new canvas has an empty index. The old folder must go first, as a link cannot be made over
  // it.
  fs::remove_all(again.folder);
  fs::create_directory_symlink(f.folder, again.folder);
  drop({{source("again.md", "long content"), stage_here()}}, readers, &again).join();
  const model::Canvas now = *again.engine->canvas->lock();
  ASSERT_EQ(now.attachments.size(), 1u);
  // The content already has a folder, so the name stored there wins over "again.md", and this time
  // the text is extracted as well.
  EXPECT_EQ(now.attachments[0].name, "long.md");
  EXPECT_EQ(now.attachments[0].text, model::TextStatus::ok());
  EXPECT_EQ(read_file(folder / "text.md"), "long content");
}

// The folder of a removed shelf item waits for the import filing its content; the canvas closing
// first gives the deletion up, for this copy of the canvas may no longer be the open one.
TEST_F(FileImport, AFolderRemovalWaitingWhenTheCanvasClosesDeletesNothing) {
  fake.set("a.md", FakeExtraction::of(Answer::Failed));
  drop_and_wait({{source("a.md", "A"), shelf_only()}});
  const std::string id = attachments::attachment_id_of("A");
  fake.set("a.md", FakeExtraction::of(Answer::UntilCancelled));
  ::testing::internal::CaptureStderr();
  auto filing = drop({{source("a.md", "A"), shelf_only()}}, readers);
  // The count covers both drops: one start from the failed reading and one from this second drop.
  ASSERT_TRUE(fake.wait_started(2)) << "the failed text is read again";
  {
    auto locked = f.engine->canvas->lock();
    // Nothing in the canvas refers to the content any more, so only the running import holds the
    // deletion back. The removal request succeeds even though the folder is still there.
    locked->attachments.clear();
    locked->shelf.clear();
    ASSERT_TRUE(remove_attachment_folder(*f.engine->import_map, f.folder, id).has_value());
  }
  EXPECT_TRUE(fs::exists(f.folder / "attachments" / id / "a.md"));
  EXPECT_FALSE(f.engine->cancel_all_and_wait(milliseconds(20)));
  ASSERT_TRUE(filing.join().has_value());
  (void)::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(f.engine->import_map->lock()->empty());
  // Checked again after the import has ended, as that is when a waiting deletion would otherwise
  // be carried out.
  EXPECT_TRUE(fs::exists(f.folder / "attachments" / id / "a.md"));
}

TEST_F(FileImport, AtMostTheContentBoundHoldsAFileWhileExtractionsOverlapToTheReadBound) {
  // Four files may be read at once but only two contents held. Four extractions can overlap only
  // if a content is let go before its extraction waits; otherwise the gate would stop the count at
  // two and wait_started(4) would fail.
  ImportReaders gated(ReaderBounds{4, 2}, fake.tools());
  auto held = std::make_shared<testing::Gate>();
  fake.set_default_gate(held);
  DroppedFiles files;
  // Each file repeats a different letter, which gives ten different content ids and so ten
  // attachments at the end.
  for (int i = 0; i < 10; ++i) files.emplace_back(source(fmt::format("f{}.md", i), std::string(4096, 'a' + i)), shelf_only());
  auto filing = drop(std::move(files), gated);
  ASSERT_TRUE(fake.wait_started(4)) << "extractions overlap up to the read bound";
  // A short pause gives a wrongly admitted fifth extraction time to show up before the count is
  // checked.
  testing::pause_briefly();
  EXPECT_EQ(fake.started().size(), 4u) << "and no further";
  held->open();
  ASSERT_TRUE(filing.join().has_value());
  EXPECT_LE(gated.contents().peak(), 2u);
  EXPECT_EQ(fake.peak_running(), 4u);
  EXPECT_EQ(canvas().attachments.size(), 10u);
}

}  // namespace
}  // namespace ramifex::engine
