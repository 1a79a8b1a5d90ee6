/*
 * Checks opening and creating a canvas folder against real folders on disk. Most cases build a
 * folder with CanvasFolderBuilder, open it, and compare the findings by file, message and order.
 * Opening needs a manifest first; with one present it deletes certain leftover temporaries, then
 * gathers every finding it can before it fails. A path that is no folder, or a leftover that
 * cannot be deleted, ends the open with an I/O error in place of a list. Creating is checked by
 * the exact files made and by opening the result again.
 */
#include "core/store/canvas_folder.hpp"

#include <algorithm>
#include <filesystem>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "tests/support/canvas_folder_builder.hpp"
#include "tests/support/temp_dir.hpp"

namespace ramifex::store {
namespace {

namespace fs = std::filesystem;
using ramifex::testing::block_id;
using ramifex::testing::CanvasFolderBuilder;
using ramifex::testing::read_file;
using ramifex::testing::TempDir;
using ramifex::testing::thread_id;
using ramifex::testing::ThreadFiles;
using ramifex::testing::write_file;
using Problems = std::vector<std::pair<std::string, std::string>>;

// Ids are derived from short labels, so expected messages are put together from these constants
// and not written out.
const std::string T1 = thread_id("one");
const std::string T2 = thread_id("two");
const std::string T3 = thread_id("three");
const std::string B1 = block_id("one");
const std::string B2 = block_id("two");

// The problems of a failed open as (file, message) pairs; empty when it opened.
Problems problems_of(const std::expected<model::Canvas, model::CoreError>& opened) {
  Problems out;
  // An opened canvas and an empty list look the same to the caller, so a test that needs the
  // canvas itself checks the result as well.
  if (opened) return out;
  const auto* problems = std::get_if<model::CoreError::Problems>(&opened.error().value);
  // An error of another kind has no list to return. It is recorded as a failure here, because the
  // empty result would otherwise pass for a successful open.
  if (problems == nullptr) {
    ADD_FAILURE() << "not a list of problems: " << model::core_error_display(opened.error());
    return out;
  }
  for (const model::Problem& p : problems->list) out.emplace_back(p.file, p.message);
  return out;
}

// Builds a notes file from the inner text of its two arrays, spliced in unchecked: several items
// need their own commas, and an empty string gives an empty array. Doubled braces are fmt's escape
// for single ones.
std::string notes_with(std::string_view comments, std::string_view marks) {
  return fmt::format(
      R"({{"comments":[{}],"marks":[{}],"merges":[],"deliveries":{{}},"inherited":[]}})",
      comments, marks);
}

struct OpenCase {
  std::string what;
  // Runs before the builder writes, so it can add, replace or leave out files.
  std::function<void(CanvasFolderBuilder&)> build;
  // Runs on the written folder just before it is opened; left empty when the builder is enough.
  std::function<void(const fs::path&)> after;  // a change the builder cannot make
  // Compared as a whole, so a finding too many, one missing or one out of order fails the case. An
  // empty list means that the folder opens.
  Problems expected;
};

TEST(OpenCanvasFolder, FindingsTable) {
  // Sound markdown of the second thread, which one case stores under the first thread's name, so
  // that only the id declared inside is wrong.
  const std::string sound_md = ThreadFiles{T2, {B2}}.md_text();
  // The expected lists show the order of the checks. A manifest that does not read ends the open
  // with that one finding. Otherwise the shelf comes first, then the threads in listed order, with
  // the markdown before the notes, then unlisted files, then parents. A parent that is listed but
  // whose files are missing gives no second finding for its child; a parent that is not listed
  // does. The attachments index never adds a finding in these cases.
  const std::vector<OpenCase> cases = {
      {"a sound canvas", [](CanvasFolderBuilder& b) { b.thread({T1, {B1}}); }, {}, {}},
      {"format 1 opens", [](CanvasFolderBuilder& b) { b.format(1); }, {}, {}},
      {"format 3", [](CanvasFolderBuilder& b) { b.format(3); }, {},
       {{"ramifex.json", "unsupported format 3 (expected 1 or 2)"}}},
      {"format 0", [](CanvasFolderBuilder& b) { b.format(0); }, {},
       {{"ramifex.json", "unsupported format 0 (expected 1 or 2)"}}},
      {"empty manifest", [](CanvasFolderBuilder& b) { b.file("ramifex.json", ""); }, {},
       {{"ramifex.json", "invalid JSON: EOF while parsing a value at line 1 column 0"}}},
      {"manifest not UTF-8", [](CanvasFolderBuilder& b) { b.file("ramifex.json", "{\"\xff\"}"); }, {},
       {{"ramifex.json", "cannot read: stream did not contain valid UTF-8"}}},
      {"manifest with text after a NUL", [](CanvasFolderBuilder&) {},
       [](const fs::path& f) { write_file(f / "ramifex.json", read_file(f / "ramifex.json") + '\0' + "{\"format\":3}"); },
       {{"ramifex.json", "invalid JSON: trailing characters at line 2 column 1"}}},
      {"shelf and notes with text after a NUL", [](CanvasFolderBuilder& b) { b.thread({T1, {B1}, {}, {}}); },
       [](const fs::path& f) {
         // The length of 5 is needed, as the string would otherwise end at the NUL. The reader
         // must not stop there either: "[]" is complete at column 2, and the NUL is the trailing
         // character at column 3.
         write_file(f / "shelf.json", std::string("[]\0[]", 5));
         const fs::path notes = f / "threads" / (T1 + ".json");
         write_file(notes, read_file(notes) + '\0');
       },
       {{"shelf.json", "invalid JSON: trailing characters at line 1 column 3"},
        {"threads/" + T1 + ".json", "invalid JSON: trailing characters at line 2 column 1"}}},
      {"manifest is a folder", [](CanvasFolderBuilder& b) { b.without("ramifex.json"); },
       [](const fs::path& f) { fs::create_directory(f / "ramifex.json"); },
       {{"ramifex.json", "cannot read: Is a directory (os error 21)"}}},
      {"manifest stops everything else",
       [](CanvasFolderBuilder& b) { b.file("ramifex.json", "[]").without("shelf.json"); }, {},
       {{"ramifex.json",
         "invalid JSON: invalid length 0, expected struct Manifest with 4 elements at line 1 column 2"}}},
      {"notes file missing", [](CanvasFolderBuilder& b) { b.thread({T1, {B1}}).without("threads/" + T1 + ".json"); },
       {}, {{"threads/" + T1 + ".json", "file is missing"}}},
      {"both files missing", [](CanvasFolderBuilder& b) { b.listed(T1); }, {},
       {{"threads/" + T1 + ".md", "file is missing"}, {"threads/" + T1 + ".json", "file is missing"}}},
      {"notes not valid", [](CanvasFolderBuilder& b) { b.thread({T1, {B1}, {}, "{}"}); }, {},
       {{"threads/" + T1 + ".json", "invalid JSON: missing field `comments` at line 1 column 2"}}},
      {"markdown not parsable", [](CanvasFolderBuilder& b) { b.thread({T1, {B1}}).file("threads/" + T1 + ".md", "hello"); },
       {}, {{"threads/" + T1 + ".md", "missing frontmatter: file must start with a --- line"}}},
      {"markdown of another id", [&](CanvasFolderBuilder& b) { b.thread({T1, {B1}}).file("threads/" + T1 + ".md", sound_md); },
       {}, {{"threads/" + T1 + ".md", "file declares thread id " + T2}}},
      {"unlisted files in byte order, notes files ignored",
       [](CanvasFolderBuilder& b) {
         // "B" (0x42) sorts before "n" (0x6e) in byte order, so B.md is reported first although it
         // was added second. The contents are no markdown, yet only the missing listing is
         // reported. The notes file of an unlisted thread brings no finding.
         b.file("threads/notes.md", "x").file("threads/B.md", "x").file("threads/" + T3 + ".json", "x");
       },
       {}, {{"threads/B.md", "thread file is not listed in ramifex.json threadOrder"},
            {"threads/notes.md", "thread file is not listed in ramifex.json threadOrder"}}},
      {"invalid id in threadOrder, its file unlisted",
       [](CanvasFolderBuilder& b) { b.listed("T_aaaaaaaaaaaa").file("threads/T_aaaaaaaaaaaa.md", "x"); }, {},
       {{"ramifex.json", "invalid thread id T_aaaaaaaaaaaa in threadOrder"},
        {"threads/T_aaaaaaaaaaaa.md", "thread file is not listed in ramifex.json threadOrder"}}},
      {"no threads folder",
       [](CanvasFolderBuilder& b) { b.listed(T1).listed(T2); },
       [](const fs::path& f) { fs::remove_all(f / "threads"); },
       {{"threads/" + T1 + ".md", "file is missing"}, {"threads/" + T1 + ".json", "file is missing"},
        {"threads/" + T2 + ".md", "file is missing"}, {"threads/" + T2 + ".json", "file is missing"}}},
      {"parent listed but not loaded", [](CanvasFolderBuilder& b) { b.listed(T1).thread({T2, {B2}, {{T1, B1}}}); }, {},
       {{"threads/" + T1 + ".md", "file is missing"}, {"threads/" + T1 + ".json", "file is missing"}}},
      {"parent not listed", [](CanvasFolderBuilder& b) { b.thread({T2, {B2}, {{T1, B1}}}); }, {},
       {{"threads/" + T2 + ".md", "parent thread " + T1 + " does not exist"}}},
      {"parent block missing", [](CanvasFolderBuilder& b) { b.thread({T1, {}}).thread({T2, {B2}, {{T1, B1}}}); }, {},
       {{"threads/" + T2 + ".md", "parent block " + B1 + " not found in thread " + T1}}},
      {"comment and mark on missing blocks",
       [](CanvasFolderBuilder& b) {
         // The empty braces stand for no parent. The comment and the first mark name blocks the
         // thread lacks, while the second mark names its real block, so two findings are due and
         // not three. Comments are reported before marks.
         b.thread({T1, {B1},  {},
                   notes_with(R"({"id":"c_aaaaaaaaaaaa","blockId":"b_gone00000000","text":"t","createdAt":"2026-03-01T09:30:00Z","deliveredIn":null})",
                              R"({"blockId":"b_gone00000001","state":"confirm","delivered":null},{"blockId":")" + B1 + R"(","state":"reject","delivered":null})")});
       },
       {}, {{"threads/" + T1 + ".json", "comment c_aaaaaaaaaaaa refers to missing block b_gone00000000"},
            {"threads/" + T1 + ".json", "mark refers to missing block b_gone00000001"}}},
      {"a thread listed twice is read twice", [](CanvasFolderBuilder& b) { b.thread({T1, {B1}}).listed(T1); }, {}, {}},
      {"shelf missing", [](CanvasFolderBuilder& b) { b.without("shelf.json"); }, {}, {{"shelf.json", "file is missing"}}},
      {"an invalid attachments index is no problem", [](CanvasFolderBuilder& b) { b.file("attachments.json", "{"); }, {}, {}},
      {"the order of everything",
       [](CanvasFolderBuilder& b) {
         // The thread order becomes T3, "bad", T1. T3 comes first, yet its missing parent is
         // reported last, because parents are checked after the threads have been read and the
         // unlisted files found.
         b.file("shelf.json", "")
             .thread({T3, {B1}, {{T2, B2}}})
             .listed("bad")
             .thread({T1, {B1}})
             .without("threads/" + T1 + ".md")
             .without("threads/" + T1 + ".json")
             .file("threads/extra.md", "x");
       },
       {},
       {{"shelf.json", "invalid JSON: EOF while parsing a value at line 1 column 0"},
        {"ramifex.json", "invalid thread id bad in threadOrder"},
        {"threads/" + T1 + ".md", "file is missing"},
        {"threads/" + T1 + ".json", "file is missing"},
        {"threads/extra.md", "thread file is not listed in ramifex.json threadOrder"},
        {"threads/" + T3 + ".md", "parent thread " + T2 + " does not exist"}}},
  };
  for (const OpenCase& c : cases) {
    SCOPED_TRACE(c.what);
    // A new folder for each case, so nothing carries over from the one before.
    TempDir dir;
    CanvasFolderBuilder builder(dir / "c.ramifex");
    c.build(builder);
    builder.write();
    // Most cases have no such change, and calling an empty std::function would throw.
    if (c.after) c.after(dir / "c.ramifex");
    ::testing::internal::CaptureStderr();
    // The output is captured only to keep it out of the test log: the case with the invalid index
    // writes a line, whose text a test of its own checks further down.
    auto opened = open_canvas_folder(dir / "c.ramifex");
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(problems_of(opened), c.expected);
  }
}

TEST(OpenCanvasFolder, TheCanvasKeepsWhatItRead) {
  TempDir dir;
  const fs::path folder = dir / "c.ramifex";
  CanvasFolderBuilder(folder).format(1).name("Old one").thread({T1, {B1, B2}}).thread({T2, {}, {{T1, B2}}}).write();
  auto canvas = open_canvas_folder(folder);
  ASSERT_TRUE(canvas.has_value());
  EXPECT_EQ(canvas->path, folder);
  // Opening does not raise the format: a folder written as 1 is still 1 in memory.
  EXPECT_EQ(canvas->manifest.format, 1u);
  EXPECT_EQ(canvas->manifest.name, "Old one");
  EXPECT_EQ(canvas->manifest.thread_order, (std::vector{T1, T2}));
  ASSERT_EQ(canvas->threads.size(), 2u);
  EXPECT_EQ(canvas->threads.at(T1).messages.at(0).blocks.size(), 2u);
  // The parent is the pair of thread and block, here the second block of the first thread.
  EXPECT_EQ(canvas->threads.at(T2).parent, (model::Anchor{T1, B2}));
}

TEST(OpenCanvasFolder, NotAFolderIsAnIoErrorOfKindNotFound) {
  TempDir dir;
  write_file(dir / "file.ramifex", "x");
  // A plain file and a path with nothing there give the same kind and the same message, so a
  // caller cannot tell them apart by the error.
  for (const fs::path& path : {dir / "file.ramifex", dir / "nothing.ramifex"}) {
    auto opened = open_canvas_folder(path);
    ASSERT_FALSE(opened.has_value());
    const auto* io = std::get_if<model::CoreError::Io>(&opened.error().value);
    ASSERT_NE(io, nullptr);
    EXPECT_EQ(io->error.kind, model::IoErrorKind::NotFound);
    EXPECT_EQ(model::core_error_display(opened.error()), "io: " + path.string() + " is not a folder");
  }
}

TEST(OpenCanvasFolder, AFolderWithoutManifestIsNoCanvasAndIsLeftAlone) {
  TempDir dir;
  // The leftover shows that nothing is deleted before the manifest has been found: a folder that
  // is no canvas may hold someone's own files.
  write_file(dir / "threads" / "x.md.tmp", "leftover");
  auto opened = open_canvas_folder(dir.path());
  EXPECT_EQ(problems_of(opened),
            (Problems{{"ramifex.json", "This folder isn't a Ramifex canvas (no ramifex.json)."}}));
  EXPECT_TRUE(fs::exists(dir / "threads" / "x.md.tmp"));
}

TEST(OpenCanvasFolder, LeftoversGoEvenWhenTheOpenFails) {
  TempDir dir;
  const fs::path folder = dir / "c.ramifex";
  // The missing shelf makes the open fail, while the temporaries are spread over the places that
  // are cleaned and those that are not.
  CanvasFolderBuilder(folder)
      .without("shelf.json")
      .file("ramifex.json.tmp", "x")
      .file("shelf.json.tmp", "x")
      .file("attachments.json.tmp", "x")
      .file("threads/t_x.md.tmp", "x")
      .file("threads/t_x.json.tmp", "x")
      .file("threads/other.tmp", "x")
      .file("attachments/a.tmp", "x")
      .file("attachments/a-1111111111111111/inner.tmp", "x")
      .file("attachments/.incoming-123/file.pdf", "x")
      .file("outputs/o.tmp", "x")
      .write();
  EXPECT_EQ(problems_of(open_canvas_folder(folder)), (Problems{{"shelf.json", "file is missing"}}));
  // Deleted: the temporaries of the manifest and the shelf, those of a thread's two files, and any
  // .tmp directly inside attachments or outputs.
  for (std::string_view gone : {"ramifex.json.tmp", "shelf.json.tmp", "threads/t_x.md.tmp",
                                "threads/t_x.json.tmp", "attachments/a.tmp", "outputs/o.tmp"}) {
    EXPECT_FALSE(fs::exists(folder / gone)) << gone;
  }
  // Kept: the temporary of the attachments index, a .tmp in threads that does not end in .md.tmp
  // or .json.tmp, and whatever lies deeper inside attachments.
  for (std::string_view kept : {"attachments.json.tmp", "threads/other.tmp",
                                "attachments/a-1111111111111111/inner.tmp",
                                "attachments/.incoming-123/file.pdf"}) {
    EXPECT_TRUE(fs::exists(folder / kept)) << kept;
  }
}

TEST(OpenCanvasFolder, ALeftoverThatCannotBeDeletedStopsTheOpen) {
  TempDir dir;
  const fs::path folder = dir / "c.ramifex";
  // The path puts a file inside ramifex.json.tmp, which makes that a folder, and one with content
  // cannot be removed as a file.
  CanvasFolderBuilder(folder).file("ramifex.json.tmp/inside", "x").write();
  auto opened = open_canvas_folder(folder);
  ASSERT_FALSE(opened.has_value());
  // The open ends with the system's error for the deletion, not with a list of problems.
  EXPECT_EQ(model::core_error_display(opened.error()), "io: Is a directory (os error 21)");
}

TEST(OpenCanvasFolder, AnInvalidAttachmentsIndexReadsAsEmptyWithOneLine) {
  TempDir dir;
  const fs::path folder = dir / "c.ramifex";
  CanvasFolderBuilder(folder).file("attachments.json", "").write();
  ::testing::internal::CaptureStderr();
  auto opened = open_canvas_folder(folder);
  // An empty file is not the same as a missing one: it is invalid JSON and gets its line, though
  // the canvas still opens with no attachments.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "attachments.json is not valid, ignoring it: EOF while parsing a value at line 1 column 0\n");
  ASSERT_TRUE(opened.has_value());
  EXPECT_TRUE(opened->attachments.empty());
}

TEST(CreateCanvasFolder, MakesTheFilesAndFoldersOfAnEmptyCanvas) {
  TempDir dir;
  // The folder "parent" does not exist yet, so creating has to make the missing folders above the
  // canvas too.
  const fs::path folder = dir / "parent" / "New.ramifex";
  auto created = create_canvas_folder(folder, "New");
  ASSERT_TRUE(created.has_value());
  EXPECT_EQ(created->path, folder);
  std::vector<std::string> entries;
  for (const auto& entry : fs::directory_iterator(folder)) entries.push_back(entry.path().filename());
  // A directory iterator gives entries in no fixed order, so they are sorted before the
  // comparison. The list is exact, which also rules out a temporary left behind by the writes.
  std::ranges::sort(entries);
  EXPECT_EQ(entries, (std::vector<std::string>{"attachments", "attachments.json", "outputs",
                                               "ramifex.json", "shelf.json", "threads"}));
  EXPECT_EQ(read_file(folder / "ramifex.json"),
            "{\n  \"format\": 2,\n  \"name\": \"New\",\n  \"threadOrder\": [],\n  \"ui\": {}\n}\n");
  EXPECT_EQ(read_file(folder / "shelf.json"), "[]\n");
  EXPECT_EQ(read_file(folder / "attachments.json"), "[]\n");
  for (std::string_view sub : {"threads", "attachments", "outputs"}) {
    EXPECT_TRUE(fs::is_empty(folder / sub)) << sub;
  }
  auto opened = open_canvas_folder(folder);
  ASSERT_TRUE(opened.has_value());
  // The canvas returned by create must equal what a later open reads from disk, so a field set on
  // one side alone shows up here.
  EXPECT_EQ(*opened, *created);
}

TEST(CreateCanvasFolder, UsesAnEmptyFolderAndRefusesOneWithContent) {
  TempDir dir;
  fs::create_directory(dir / "empty.ramifex");
  EXPECT_TRUE(create_canvas_folder(dir / "empty.ramifex", "empty"));

  // One empty hidden file is enough to make the folder count as used.
  write_file(dir / "used.ramifex" / ".hidden", "");
  auto created = create_canvas_folder(dir / "used.ramifex", "used");
  ASSERT_FALSE(created.has_value());
  // The refusal is a plain message with the full path, unlike the failure below, which carries the
  // system's I/O error.
  EXPECT_EQ(created.error(), model::CoreError::message((dir / "used.ramifex").string() +
                                                       " already exists and is not empty"));

  write_file(dir / "file", "x");
  // The path leads through a plain file, so the folder cannot be made there.
  created = create_canvas_folder(dir / "file" / "c.ramifex", "c");
  ASSERT_FALSE(created.has_value());
  EXPECT_TRUE(std::holds_alternative<model::CoreError::Io>(created.error().value));
}

}  // namespace
}  // namespace ramifex::store
