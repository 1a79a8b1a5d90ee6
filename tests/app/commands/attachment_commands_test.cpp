// Taking staged files off a composer, reading an attachment's text, and opening or revealing
// its file through the commands (with a recording opener in place of the desktop's).
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

#include <fmt/format.h>

#include "app/commands/attachment_commands.hpp"
#include "platform/opener/file_opener.hpp"
#include "tests/app/commands/command_harness.hpp"
#include "tests/support/temp_dir.hpp"

namespace ramifex::app::commands {
namespace {

namespace fs = std::filesystem;
using testing::Answer;
using testing::CommandHarness;

// Built through the JSON library so that quotes or backslashes in the thread id are escaped.
std::string unstage_args(std::string_view thread, std::uint64_t index) {
  return nlohmann::json{{"threadId", thread}, {"index", index}}.dump();
}

std::string id_args(std::string_view id) { return nlohmann::json{{"id", id}}.dump(); }

// The file name is the same for each, so staged files differ by id alone, and the id is what the
// checks look for.
model::Attached staged_file(std::string id) { return model::Attached{model::Attached::File{std::move(id), "a.txt"}}; }

TEST(AttachmentUnstageTest, PositionsPastTheEndAreRefusedAndTheRestMoveUp) {
  CommandHarness harness;
  harness.create("A");
  const std::string thread = harness.add_thread();
  {
    auto engine = harness.open_engine();
    // What lock() returns lives only until the end of this statement, and the block then drops the
    // engine before the next command is called.
    engine->canvas->lock()->threads.at(thread).notes.staged = {staged_file("a-1"), staged_file("a-2")};
  }
  EXPECT_EQ(harness.call("attachment_unstage", unstage_args("t_missing", 0)).error(), "No such thread: t_missing");
  // Positions count from 0, so with two files staged, 2 is the first one past the end.
  EXPECT_EQ(harness.call("attachment_unstage", unstage_args(thread, 2)).error(), kNothingStagedThere);
  auto view = harness.call("attachment_unstage", unstage_args(thread, 1));
  ASSERT_TRUE(view) << view.error();
  // The same position again: removing `a-2` left one file, so 1 is now past the end.
  EXPECT_EQ(harness.call("attachment_unstage", unstage_args(thread, 1)).error(), kNothingStagedThere);
  {
    auto engine = harness.open_engine();
    EXPECT_EQ(engine->canvas->lock()->threads.at(thread).notes.staged, std::vector{staged_file("a-1")});
  }
  ASSERT_TRUE(harness.call("attachment_unstage", unstage_args(thread, 0)));
  // Read from disk straight after the command, so the removal must already be saved when the
  // answer arrives.
  const std::string saved =
      testing::read_file(harness.root / "A.ramifex" / "threads" / (thread + ".json"));
  EXPECT_EQ(saved.find("a-1"), std::string::npos);
  EXPECT_TRUE(harness.shell->emitted("canvas:changed").empty());
}

TEST(AttachmentTextTest, GivesTheTextOrNothingButNeverFails) {
  CommandHarness harness;
  // No canvas is open yet. value() throws on an error, so each of these lines also checks that the
  // command succeeded.
  EXPECT_EQ(harness.call("attachment_text", id_args("a-0123456789abcdef")).value(), "");
  harness.create("A");
  const std::string id = "a-0123456789abcdef";
  const fs::path folder = harness.root / "A.ramifex" / "attachments" / id;
  fs::create_directories(folder);
  testing::write_file(folder / "text.md", "Hello, “world”");
  {
    auto engine = harness.open_engine();
    model::AttachmentMeta meta;
    meta.id = id;
    meta.name = "a.txt";
    engine->canvas->lock()->attachments.push_back(meta);
  }
  EXPECT_EQ(harness.call("attachment_text", id_args(id)).value(), "Hello, “world”");
  // From here on each lookup misses in its own way: an id with no record, an id shaped like a
  // path, and a recorded id whose text.md is gone. All three answer with empty text.
  EXPECT_EQ(harness.call("attachment_text", id_args("a-ffffffffffffffff")).value(), "");
  EXPECT_EQ(harness.call("attachment_text", id_args("../x")).value(), "");
  fs::remove(folder / "text.md");
  EXPECT_EQ(harness.call("attachment_text", id_args(id)).value(), "");
}

// What the commands asked of the desktop: "open {path} {media type}" or "reveal {path}".
class RecordingOpener final : public opener::FileOpener {
 public:
  std::expected<void, std::string> open_file(const fs::path& path, std::string_view media_type) override {
    return record(fmt::format("open {} {}", path.string(), media_type));
  }
  std::expected<void, std::string> reveal_file(const fs::path& path) override {
    return record(fmt::format("reveal {}", path.string()));
  }
  // Returns a copy made under the mutex, so the caller can compare it without holding the lock.
  std::vector<std::string> calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  std::atomic<bool> fail{false};

 private:
  // The call is recorded before `fail` is looked at, so a failing opener still shows that it was
  // reached.
  std::expected<void, std::string> record(std::string call) {
    std::lock_guard lock(mutex_);
    calls_.push_back(std::move(call));
    if (fail) return std::unexpected(std::string("no application"));
    return {};
  }
  mutable std::mutex mutex_;
  std::vector<std::string> calls_;
};

// A canvas whose index records the files of `put`, each in its attachment's folder.
class AttachmentFiles : public ::testing::Test {
 protected:
  AttachmentFiles() {
    // Registered under the interface type, which is the type the commands can look up. Before `::`
    // only namespaces and types are considered, so `opener::FileOpener` means the namespace
    // although a member has the same name.
    harness.shell->state().manage(std::shared_ptr<opener::FileOpener>(opener));
    harness.create("A");
    // canonical() needs an existing path, so the canvas is created first. It resolves links in the
    // temporary folder's path, and the expected paths below are built from the result.
    folder = fs::canonical(harness.root / "A.ramifex");
  }

  // Adds a record to the index and, unless `write` is false, the file too. `file` is built before
  // `id` and `name` are moved from.
  fs::path put(std::string id, std::string name, attachments::AttachmentKind kind, bool write = true) {
    const fs::path file = folder / "attachments" / id / name;
    if (write) testing::write_file(file, "content");
    model::AttachmentMeta meta;
    meta.id = std::move(id);
    meta.name = std::move(name);
    meta.kind = kind;
    meta.media_type = "text/html";  // a shared canvas may record anything here: never used
    harness.open_engine()->canvas->lock()->attachments.push_back(meta);
    return file;
  }

  Answer call(std::string_view name, std::string_view id) { return harness.call(name, id_args(id)); }

  CommandHarness harness;
  std::shared_ptr<RecordingOpener> opener = std::make_shared<RecordingOpener>();
  fs::path folder;
};

TEST_F(AttachmentFiles, OpenGoesByTheRecordedKindAndRevealShowsAnyPlainFile) {
  using attachments::AttachmentKind;
  const fs::path notes = put("a-0000000000000001", "notes.md", AttachmentKind::Markdown);
  const fs::path page = put("a-0000000000000002", "page.html", AttachmentKind::Html);
  const fs::path first = put("a-0000000000000003", "first.txt", AttachmentKind::Text);
  // A second record under the same id; the first one decides which file is opened.
  put("a-0000000000000003", "second.txt", AttachmentKind::Text);
  // Kind and file name disagree here: a Pdf record for a .txt file. Opening is refused, while
  // revealing still works.
  const fs::path pdf_as_text = put("a-0000000000000004", "doc.txt", AttachmentKind::Pdf);

  ASSERT_TRUE(call("attachment_open", "a-0000000000000001"));
  EXPECT_EQ(call("attachment_open", "a-0000000000000002").error(), kFileCannotOpen);
  ASSERT_TRUE(call("attachment_reveal", "a-0000000000000002"));
  ASSERT_TRUE(call("attachment_open", "a-0000000000000003"));
  EXPECT_EQ(call("attachment_open", "a-0000000000000004").error(), kFileCannotOpen);
  ASSERT_TRUE(call("attachment_reveal", "a-0000000000000004"));
  // The media type follows from the kind, so the Markdown file opens as text/markdown although its
  // record says text/html. The two refused calls are absent because they never reached the opener.
  EXPECT_EQ(opener->calls(), (std::vector<std::string>{
                                 fmt::format("open {} text/markdown", notes.string()),
                                 fmt::format("reveal {}", page.string()),
                                 fmt::format("open {} text/plain", first.string()),
                                 fmt::format("reveal {}", pdf_as_text.string()),
                             }));
}

TEST_F(AttachmentFiles, AnythingButAPlainFileInItsFolderCannotBeOpenedOrRevealed) {
  using attachments::AttachmentKind;
  const fs::path outside = folder / "outside.txt";
  testing::write_file(outside, "elsewhere");
  // The link lies in the attachment's folder, but its target is a plain file outside it.
  const fs::path linked = put("a-0000000000000005", "linked.txt", AttachmentKind::Text, false);
  fs::create_directories(linked.parent_path());
  fs::create_symlink(outside, linked);
  // An existing plain file, but one level below its attachment's folder.
  put("a-0000000000000006", "sub/inner.txt", AttachmentKind::Text);
  put("a-0000000000000007", "gone.txt", AttachmentKind::Text, false);
  fs::create_directories(folder / "attachments" / "a-0000000000000008" / "dir.txt");
  put("a-0000000000000008", "dir.txt", AttachmentKind::Text, false);
  // The last two ids have no record at all.
  for (std::string_view id : {"a-0000000000000005", "a-0000000000000006", "a-0000000000000007",
                              "a-0000000000000008", "a-ffffffffffffffff", "../outside.txt"}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(call("attachment_open", id).error(), kFileCannotOpen);
    EXPECT_EQ(call("attachment_reveal", id).error(), kFileCannotOpen);
  }
  EXPECT_TRUE(opener->calls().empty());
}

TEST_F(AttachmentFiles, AnOpenerFailureOrNoCanvasCannotOpen) {
  put("a-0000000000000001", "notes.md", attachments::AttachmentKind::Markdown);
  opener->fail = true;
  // The opener's own text, "no application", does not reach the caller.
  EXPECT_EQ(call("attachment_open", "a-0000000000000001").error(), kFileCannotOpen);
  EXPECT_EQ(call("attachment_reveal", "a-0000000000000001").error(), kFileCannotOpen);
  // Both calls got as far as the opener, so the errors came from its failure and not from an
  // earlier check.
  EXPECT_EQ(opener->calls().size(), 2u);
  // No canvas is created in this harness, so there is no index to find the id in.
  CommandHarness closed;
  EXPECT_EQ(closed.call("attachment_open", id_args("a-0000000000000001")).error(), kFileCannotOpen);
  EXPECT_EQ(closed.call("attachment_reveal", id_args("a-0000000000000001")).error(), kFileCannotOpen);
}

}  // namespace
}  // namespace ramifex::app::commands
