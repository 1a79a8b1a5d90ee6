/*
 * Exercises import_file_blocking, which files one source file in a folder under attachments named
 * by an id made from its content, with the extracted text beside it in text.md. The fixture's
 * read() bundles the canvas, the known records, the cancel token and an optional claim, while a
 * fake extractor supplies the answers. A read checks its source, claims the content, then reuses a
 * record, extracts again or builds a new folder. Other tests cover cancellation, links that lead
 * out of the canvas, the sweep of old assembly folders and the fair queue of ContentSlots.
 */
#include "core/engine/import_read.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <thread>

#include "core/attachments/content_id.hpp"
#include "tests/support/eventually.hpp"
#include "tests/support/fake_extractor.hpp"
#include "tests/support/temp_dir.hpp"

namespace ramifex::engine {
namespace {

namespace fs = std::filesystem;
using namespace ramifex::testing;
using Answer = FakeExtraction::Answer;
using model::AttachmentMeta;
using std::chrono::nanoseconds;
using std::chrono::seconds;
using SystemTime = std::chrono::system_clock::time_point;

// The text for ELOOP, which is 40 on Linux; the tests expect it where a symbolic link stands in
// place of a folder.
const std::string kLoop = "Too many levels of symbolic links (os error 40)";

// Names are sorted because a directory is iterated in no fixed order. A folder that can't be
// opened gives an empty list instead of an exception.
std::vector<std::string> listing(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error)) names.push_back(entry.path().filename());
  std::ranges::sort(names);
  return names;
}

// Splits the time into whole seconds and the nanoseconds left over, as timespec needs: 1.5 s
// becomes 1 and 500000000. The time must not lie before 1970, or the remainder could be negative
// and the call would fail.
void set_mtime(const fs::path& path, SystemTime when) {
  const auto since = when.time_since_epoch();
  const auto whole = std::chrono::duration_cast<seconds>(since);
  const timespec times[2] = {{whole.count(), static_cast<long>(nanoseconds(since - whole).count())},
                             {whole.count(), static_cast<long>(nanoseconds(since - whole).count())}};
  // Without AT_SYMLINK_NOFOLLOW the time of a link's target would change, and the link in the
  // sweep test would keep its fresh date.
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

class ImportRead : public ::testing::Test {
 protected:
  // Only the canvas folder is made here. Attachments is left to the import, so tests can tell from
  // its absence that a refused read wrote nothing.
  ImportRead() { fs::create_directories(canvas); }

  fs::path source(const std::string& name, std::string_view bytes) {
    const fs::path path = dir / "in" / name;
    write_file(path, bytes);
    return path;
  }
  // The index is copied for each call, so a test plays the state of the canvas by changing index
  // between reads.
  ReadResult read(const fs::path& path, bool wants_text = false, ContentClaim claim = nullptr) {
    return import_file_blocking(ReadInputs{canvas, path, closed, std::make_shared<const std::vector<AttachmentMeta>>(index),
                                           wants_text, std::move(claim)},
                                tools);
  }
  fs::path attachments() const { return canvas / "attachments"; }
  fs::path folder_of(std::string_view content) const { return attachments() / attachments::attachment_id_of(content); }

  TempDir dir;
  TempDir outside;
  // Members are initialised in the order they are declared, so dir must stay above canvas and fake
  // above tools.
  fs::path canvas = dir / "C.ramifex";
  FakeExtractor fake;
  ReadTools tools = fake.tools();
  rt::CancelToken closed;
  std::vector<AttachmentMeta> index;
};

TEST_F(ImportRead, ANewFileIsStoredWithItsTextUnderItsContentId) {
  // The id is "a-" and the first 16 hex digits of the content's SHA-256, so equal bytes get the
  // same folder whatever the file is called.
  EXPECT_EQ(attachments::attachment_id_of("abc"), "a-ba7816bf8f01cfea");
  auto result = read(source("abc.txt", "abc"));
  ASSERT_TRUE(result.has_value()) << result.error();
  const AttachmentMeta& meta = result->meta;
  EXPECT_EQ(meta.id, "a-ba7816bf8f01cfea");
  EXPECT_EQ(meta.name, "abc.txt");
  EXPECT_EQ(meta.kind, attachments::AttachmentKind::Text);
  EXPECT_EQ(meta.media_type, "text/plain");
  EXPECT_EQ(meta.size, 3u);
  EXPECT_EQ(meta.text, model::TextStatus::ok());
  EXPECT_EQ(meta.text_chars, 3u);
  // The text was extracted and stored, but it is handed back only to a caller that sets
  // wants_text.
  EXPECT_FALSE(result->text.has_value());
  EXPECT_EQ(listing(attachments()), std::vector<std::string>{"a-ba7816bf8f01cfea"});
  EXPECT_EQ(listing(attachments() / meta.id), (std::vector<std::string>{"abc.txt", "text.md"}));
  EXPECT_EQ(read_file(attachments() / meta.id / "text.md"), "abc");
}

TEST_F(ImportRead, WhatTheFolderHoldsByNameAndExtraction) {
  // A file itself called text.md, in any of the letter cases tried, serves as its own text and
  // gets no second file. Blank text is still written, though its status is empty. A failed
  // extraction leaves only the source. The picture counts as ok with no characters and no text.md.
  const struct {
    std::string name;
    std::string content;
    Answer answer;
    model::TextStatus status;
    // Counts characters, not bytes: "\xc3\xa9" followed by "a" is three bytes but two characters,
    // and the blank file's two spaces, newline and tab make four.
    std::uint64_t chars;
    std::vector<std::string> files;
  } cases[] = {
      {"TEXT.MD", "# hi", Answer::Text, model::TextStatus::ok(), 4, {"TEXT.MD"}},
      {"text.md", "# lower", Answer::Text, model::TextStatus::ok(), 7, {"text.md"}},
      {"pic.png", "\x89PNG", Answer::Throw, model::TextStatus::ok(), 0, {"pic.png"}},
      {"blank.txt", "  \n\t", Answer::Text, model::TextStatus::empty(), 4, {"blank.txt", "text.md"}},
      {"accent.md", "\xc3\xa9"
                    "a",
       Answer::Text, model::TextStatus::ok(), 2, {"accent.md", "text.md"}},
      {"bad.pdf", "%PDF-broken", Answer::Failed, model::TextStatus::failed("the file is damaged"), 0, {"bad.pdf"}},
  };
  for (const auto& c : cases) {
    fake.set(c.name, FakeExtraction::of(c.answer));
    auto result = read(source(c.name, c.content));
    ASSERT_TRUE(result.has_value()) << c.name << ": " << result.error();
    EXPECT_EQ(result->meta.text, c.status) << c.name;
    EXPECT_EQ(result->meta.text_chars, c.chars) << c.name;
    EXPECT_EQ(listing(folder_of(c.content)), c.files) << c.name;
  }
  // The picture's answer is Throw, so this also shows that the extractor wasn't asked about it at
  // all.
  EXPECT_EQ(std::ranges::count(fake.started(), std::string("pic.png")), 0);
  EXPECT_EQ(read_file(folder_of("  \n\t") / "text.md"), "  \n\t");
}

TEST_F(ImportRead, KnownContentUnderAnotherNameReusesTheRecordAndWritesNothing) {
  auto first = read(source("first.md", "same"));
  ASSERT_TRUE(first.has_value());
  // With the record in the index, the second read returns it whole, including the name "first.md",
  // and neither rewrites text.md nor extracts again.
  index = {first->meta};
  const auto before = fs::last_write_time(folder_of("same") / "text.md");
  auto second = read(source("second.md", "same"));
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(second->meta, first->meta);
  EXPECT_EQ(listing(attachments()), std::vector<std::string>{first->meta.id});
  EXPECT_EQ(listing(folder_of("same")), (std::vector<std::string>{"first.md", "text.md"}));
  EXPECT_EQ(fs::last_write_time(folder_of("same") / "text.md"), before);
  EXPECT_EQ(fake.started().size(), 1u);
}

TEST_F(ImportRead, AFailedRecordIsExtractedAgainAndKeepsItsDate) {
  fake.set("doc.md", FakeExtraction::of(Answer::Failed));
  auto first = read(source("doc.md", "body text"));
  ASSERT_TRUE(first.has_value());
  ASSERT_TRUE(first->meta.text.is_failed());
  index = {first->meta};
  // A fixed old date shows whether the second read keeps the record's date or stamps a new one.
  index[0].added_at = text::Instant{1'600'000'000, 0};
  fake.set("doc.md", FakeExtraction::of(Answer::Text));
  auto again = read(source("doc.md", "body text"), true);
  ASSERT_TRUE(again.has_value()) << again.error();
  // Only the status and the count may differ from the old record; "body text" has 9 characters.
  AttachmentMeta expected = index[0];
  expected.text = model::TextStatus::ok();
  expected.text_chars = 9;
  EXPECT_EQ(again->meta, expected);
  EXPECT_EQ(again->text, "body text");
  EXPECT_EQ(listing(folder_of("body text")), (std::vector<std::string>{"doc.md", "text.md"}));
}

// A deletion of the folder waits for the claim, so the folder must not have been looked at yet.
TEST_F(ImportRead, TheContentIsClaimedBeforeAnythingIsWrittenOrExtracted) {
  fake.set("known.md", FakeExtraction::of(Answer::Failed));
  auto known = read(source("known.md", "known"));
  ASSERT_TRUE(known.has_value());
  index = {known->meta};
  fake.set("known.md", FakeExtraction::of(Answer::Text));
  // Covers both ways to an extraction: new content, and known content whose record had failed. The
  // claim must run exactly once, with the id of the result, while the folders and the count of
  // extractions are still unchanged.
  for (const std::string name : {"new.md", "known.md"}) {
    SCOPED_TRACE(name);
    const std::vector<std::string> folders = listing(attachments());
    const std::size_t extractions = fake.started().size();
    std::vector<std::string> claims;
    auto result = read(source(name, name == "known.md" ? "known" : "new"), false, [&](const std::string& id) {
      claims.push_back(id);
      EXPECT_EQ(listing(attachments()), folders);
      EXPECT_EQ(fake.started().size(), extractions);
    });
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_EQ(claims, std::vector<std::string>{result->meta.id});
    EXPECT_EQ(fake.started().size(), extractions + 1) << "the claim came before an extraction";
  }
}

TEST_F(ImportRead, ARecordWhoseFileIsGoneIsAssembledAgain) {
  auto first = read(source("gone.md", "gone"));
  ASSERT_TRUE(first.has_value());
  index = {first->meta};
  index[0].added_at = text::Instant{1'600'000'000, 0};
  fs::remove_all(folder_of("gone"));
  auto again = read(source("gone.md", "gone"));
  ASSERT_TRUE(again.has_value());
  // Unlike a failed record, one whose folder is missing is filed as new, so its old date isn't
  // carried over.
  EXPECT_NE(again->meta.added_at, index[0].added_at);
  EXPECT_EQ(listing(folder_of("gone")), (std::vector<std::string>{"gone.md", "text.md"}));
}

TEST_F(ImportRead, TheTextComesBackOnlyWhenAskedForAndOk) {
  // Asking isn't enough: an empty or failed extraction gives no text even with wants_text set.
  const struct {
    std::string name;
    Answer answer;
    bool wants_text;
    std::optional<std::string> text;
  } cases[] = {
      {"ok.md", Answer::Text, true, "ok.md body"},
      {"ok2.md", Answer::Text, false, std::nullopt},
      {"empty.md", Answer::Empty, true, std::nullopt},
      {"failed.md", Answer::Failed, true, std::nullopt},
  };
  for (const auto& c : cases) {
    fake.set(c.name, FakeExtraction::of(c.answer));
    auto result = read(source(c.name, c.name + " body"), c.wants_text);
    ASSERT_TRUE(result.has_value()) << c.name;
    EXPECT_EQ(result->text, c.text) << c.name;
  }
}

TEST_F(ImportRead, OnlyRegularFilesAreRead) {
  const fs::path fifo = dir / "in" / "pipe.txt";
  fs::create_directories(fifo.parent_path());
  // Opening a pipe that has no writer can block, so the read has to turn it down without waiting
  // for data.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(read(fifo), std::unexpected("Couldn't read \u201cpipe.txt\u201d: not a regular file"));
  EXPECT_FALSE(fs::exists(attachments()));
}

TEST_F(ImportRead, ACancelledCanvasStopsAReadBeforeItWrites) {
  closed.cancel();
  EXPECT_EQ(read(source("late.md", "late")),
            std::unexpected("Couldn't read \u201clate.md\u201d: the import was cancelled"));
  EXPECT_FALSE(fs::exists(attachments()));
}

TEST_F(ImportRead, AReadWaitingForContentStopsWhenTheCanvasCloses) {
  ContentSlots slots(1);
  // The test holds the only slot, so the reader can't get past the wait for content until it is
  // cancelled.
  auto held = slots.acquire(rt::CancelToken());
  tools.contents = &slots;
  const fs::path path = source("wait.md", "wait");
  ReadResult result;
  std::thread reader([&] { result = read(path); });
  // Gives the reader time to join the queue. If it is slower, it finds the token already cancelled
  // and must give the same error, so the result doesn't hang on timing.
  pause_briefly();
  closed.cancel();
  // The join must come before result is looked at, since the other thread writes it.
  reader.join();
  EXPECT_EQ(result, std::unexpected("Couldn't read \u201cwait.md\u201d: the import was cancelled"));
  EXPECT_FALSE(fs::exists(attachments()));
}

TEST_F(ImportRead, FailuresOfTheFolder) {
  // A plain file under that name keeps the folder from being made. Trouble at the destination says
  // "Couldn't file", while trouble with the source says "Couldn't read".
  write_file(attachments(), "a file where the folder goes");
  auto blocked = read(source("a.md", "a"));
  ASSERT_FALSE(blocked.has_value());
  EXPECT_TRUE(blocked.error().starts_with("Couldn't file \u201ca.md\u201d: ")) << blocked.error();
  // The error ends without a full stop.
  EXPECT_FALSE(blocked.error().ends_with("."));
}

TEST_F(ImportRead, AFolderAlreadyInPlaceIsDescribed) {
  // The folder exists but the index has no record of it. The import describes what is there, so
  // the name is "old.md" and the count is 8 for "old text", and it replaces neither file.
  write_file(folder_of("taken") / "old.md", "taken");
  write_file(folder_of("taken") / "text.md", "old text");
  auto result = read(source("new.md", "taken"));
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_EQ(result->meta.name, "old.md");
  EXPECT_EQ(result->meta.text_chars, 8u);
  EXPECT_EQ(read_file(folder_of("taken") / "text.md"), "old text");
  EXPECT_EQ(listing(attachments()), std::vector<std::string>{attachments::attachment_id_of("taken")});
}

// A cancelled import leaves its folder in place without "text.md"; the next import of the
// content gives it the text it made.
TEST_F(ImportRead, AFolderWithoutItsTextGetsTheTextOfTheNextImport) {
  // The stored name wins over the dropped one. A text made from b.md is taken for a.md, but the
  // one made from d.md isn't taken for d.pdf, which comes out as failed.
  const struct {
    std::string stored;
    std::string dropped;
    Answer answer;
    model::TextStatus status;
  } cases[] = {
      {"a.md", "b.md", Answer::Text, model::TextStatus::ok()},
      {"c.md", "c.md", Answer::Empty, model::TextStatus::empty()},
      {"d.pdf", "d.md", Answer::Text, model::TextStatus::failed("the file is damaged")},
      {"e.md", "e.md", Answer::Failed, model::TextStatus::failed("the file is damaged")},
  };
  for (const auto& c : cases) {
    const std::string content = "content of " + c.stored;
    write_file(folder_of(content) / c.stored, content);
    fake.set(c.dropped, FakeExtraction::of(c.answer));
    auto result = read(source(c.dropped, content));
    ASSERT_TRUE(result.has_value()) << c.stored;
    EXPECT_EQ(result->meta.name, c.stored);
    EXPECT_EQ(result->meta.text, c.status) << c.stored;
    // Empty text still gets its text.md; only a failure leaves the folder without one.
    EXPECT_EQ(fs::exists(folder_of(content) / "text.md"), !c.status.is_failed()) << c.stored;
  }
  EXPECT_EQ(listing(attachments()).size(), 4u);
}

TEST_F(ImportRead, NothingIsWrittenThroughAPlantedLink) {
  fs::create_directories(attachments());
  fs::create_directory_symlink(outside.path(), attachments() / attachments::attachment_id_of("linked"));
  EXPECT_EQ(read(source("l.md", "linked")), std::unexpected("Couldn't file \u201cl.md\u201d: " + kLoop));
  EXPECT_TRUE(listing(outside.path()).empty());
  // Only the planted link is left, so the refused import leaves no assembly folder behind.
  EXPECT_EQ(listing(attachments()).size(), 1u);

  // The second round puts the link one level higher, at attachments itself. remove_all deletes the
  // first link without following it, so the outside folder survives.
  fs::remove_all(attachments());
  fs::create_directory_symlink(outside.path(), attachments());
  auto moved = read(source("m.md", "moved"));
  ASSERT_FALSE(moved.has_value());
  EXPECT_EQ(moved.error(), "Couldn't file \u201cm.md\u201d: " + kLoop);
  EXPECT_TRUE(listing(outside.path()).empty());
}

TEST_F(ImportRead, ARecordLeadingOutOfTheCanvasIsNotExtractedAgain) {
  write_file(outside / "x.md", "outside");
  fs::create_directories(attachments());
  fs::create_directory_symlink(outside.path(), folder_of("outside"));
  // A failed record would normally be extracted again. Here its folder is a link out of the
  // canvas, so the record must come back unchanged and no text.md may appear outside.
  index = {AttachmentMeta{attachments::attachment_id_of("outside"), "x.md", attachments::AttachmentKind::Markdown,
                          "text/markdown", 7, model::TextStatus::failed("the file is damaged"), 0,
                          text::Instant{1'600'000'000, 0}}};
  auto result = read(source("x.md", "outside"));
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(result->meta, index[0]);
  EXPECT_EQ(listing(outside.path()), std::vector<std::string>{"x.md"});
}

TEST_F(ImportRead, TheSweepRemovesOnlyAssembliesOlderThanTenMinutes) {
  const SystemTime now = std::chrono::system_clock::now();
  // The age must be more than 600 seconds: exactly 600 stays, one nanosecond more goes, and a date
  // in the future stays. The name must start with ".incoming-", hyphen included, so ".incomingx"
  // is kept at any age tried here.
  const struct {
    std::string name;
    std::chrono::system_clock::duration age;
    bool removed;
  } cases[] = {
      {".incoming-599", seconds(599), false},
      {".incoming-600", seconds(600), false},
      {".incoming-600n1", seconds(600) + nanoseconds(1), true},
      {".incoming-601", seconds(601), true},
      {".incoming-future", -seconds(60), false},
      {".incoming-", seconds(700), true},
      {".incomingx", seconds(700), false},
      {".text-1234567890abcdef", seconds(700), false},
  };
  for (const auto& c : cases) {
    write_file(attachments() / c.name / "part", "x");
    // Set after the file inside is written, because adding an entry to a folder renews the
    // folder's own time.
    set_mtime(attachments() / c.name, now - c.age);
  }
  write_file(outside / "keep", "outside");
  // An old link with a matching name is removed itself, while the folder it points to keeps its
  // contents.
  fs::create_directory_symlink(outside.path(), attachments() / ".incoming-link");
  set_mtime(attachments() / ".incoming-link", now - seconds(700));

  auto attachments_dir = ::open(attachments().c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(attachments_dir, 0);
  // The sweep gets the same now that the ages were counted from, which makes the limit exact to
  // the nanosecond.
  sweep_stale_assemblies(attachments_dir, now);
  ::close(attachments_dir);
  for (const auto& c : cases) EXPECT_EQ(!fs::exists(attachments() / c.name), c.removed) << c.name;
  EXPECT_FALSE(fs::is_symlink(attachments() / ".incoming-link"));
  EXPECT_EQ(read_file(outside / "keep"), "outside");
}

TEST_F(ImportRead, AnImportSweepsByItsClock) {
  write_file(attachments() / ".incoming-old" / "part", "x");
  const SystemTime changed = std::chrono::system_clock::now() - seconds(30);
  set_mtime(attachments() / ".incoming-old", changed);
  // The clock is moved instead of the folder's date. At 600 seconds the first import leaves the
  // folder alone, and at 601 the second removes it, so the sweep runs as part of an import and
  // uses tools.now.
  tools.now = [changed] { return changed + seconds(600); };
  ASSERT_TRUE(read(source("one.md", "one")).has_value());
  EXPECT_TRUE(fs::exists(attachments() / ".incoming-old"));
  tools.now = [changed] { return changed + seconds(601); };
  ASSERT_TRUE(read(source("two.md", "two")).has_value());
  EXPECT_FALSE(fs::exists(attachments() / ".incoming-old"));
}

TEST(ContentSlots, FirstComeFirstServedAndCancellable) {
  ContentSlots slots(1);
  auto first = slots.acquire(rt::CancelToken());
  ASSERT_TRUE(first.has_value());
  std::vector<int> order;
  std::mutex order_mutex;
  rt::CancelToken give_up;
  std::optional<ContentSlots::Slot> unused;
  // Joins the line first, so its cancellation must let those behind it move up without using the
  // slot.
  std::thread quitter([&] { EXPECT_FALSE(slots.acquire(give_up).has_value()); });
  EXPECT_TRUE(eventually([&] { return slots.waiting() == 1; }));
  std::vector<std::thread> waiters;
  for (int i = 0; i < 3; ++i) {
    waiters.emplace_back([&, i] {
      auto slot = slots.acquire(rt::CancelToken());
      // The slot is declared before this lock and so is given back after it; the next waiter can't
      // write its number until this one is recorded.
      std::lock_guard lock(order_mutex);
      order.push_back(i);
    });
    // Each is in line before the next comes.
    EXPECT_TRUE(eventually([&] { return slots.waiting() == static_cast<std::size_t>(i) + 2; }));
  }
  give_up.cancel();
  quitter.join();
  // Giving back the slot starts the chain: each waiter passes it on when its thread's function
  // ends.
  first.reset();
  for (auto& waiter : waiters) waiter.join();
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
  // The slot was handed from one holder to the next and never held by two at once.
  EXPECT_EQ(slots.peak(), 1u);
}

}  // namespace
}  // namespace ramifex::engine
