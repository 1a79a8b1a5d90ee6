/*
 * Checks which picked files are accepted as attachments, and how bytes are written to disk. The
 * size test fills a temporary directory with real files, a folder and a link, then runs a table of
 * paths through the check and compares either the accepted record or the exact refusal. The write
 * test covers overwriting a file and the message for a failed write.
 */
#include "core/attachments/picked_file.hpp"

#include <filesystem>

#include <gtest/gtest.h>

#include "tests/support/temp_dir.hpp"

namespace ramifex::attachments {
namespace {

namespace fs = std::filesystem;
using ramifex::testing::TempDir;

void make_sized(const fs::path& path, std::uintmax_t size) {
  ramifex::testing::write_file(path, "");
  fs::resize_file(path, size);  // sparse: no disk is spent
}

TEST(CheckAttachmentSize, Table) {
  TempDir dir;
  fs::create_directory(dir / "Folder.pdf");
  make_sized(dir / "limit.pdf", MAX_ATTACHMENT_BYTES);
  // The limit is inclusive: a file of exactly MAX_ATTACHMENT_BYTES is accepted and one byte more
  // is refused.
  make_sized(dir / "over.pdf", MAX_ATTACHMENT_BYTES + 1);
  make_sized(dir / "huge.exe", 300'000'000);
  make_sized(dir / "Notes.MD", 12);
  make_sized(dir / "README", 1);
  // The byte 0xFF is never valid in UTF-8, so the accepted name must carry U+FFFD in its place.
  make_sized(dir / "bad\xff.txt", 1);
  fs::create_symlink(dir / "Notes.MD", dir / "link.txt");

  struct Case {
    fs::path path;
    // When this is set, refusal is not looked at; when it is empty, refusal must match the error
    // exactly.
    std::optional<AcceptedFile> accepted;
    std::string refusal;
  };
  const std::vector<Case> cases = {
      {dir / "limit.pdf", AcceptedFile{"limit.pdf", AttachmentKind::Pdf, MAX_ATTACHMENT_BYTES}, ""},
      {dir / "over.pdf", std::nullopt, "\u201cover.pdf\u201d is over 200 MB, too large to add."},
      // The kind is judged before the size.
      {dir / "huge.exe", std::nullopt, "Ramifex can't read .exe files yet."},
      // A folder is refused before its name is looked at.
      {dir / "Folder.pdf", std::nullopt, std::string(FOLDER_DROPPED)},
      {dir / "Notes.MD", AcceptedFile{"Notes.MD", AttachmentKind::Markdown, 12}, ""},
      {dir / "README", std::nullopt, "Ramifex can't read \u201cREADME\u201d yet."},
      {dir / "bad\xff.txt", AcceptedFile{"bad\uFFFD.txt", AttachmentKind::Text, 1}, ""},
      // Links are followed; the name is the link's own.
      {dir / "link.txt", AcceptedFile{"link.txt", AttachmentKind::Text, 12}, ""},
      {dir / "missing.pdf", std::nullopt,
       "Couldn't open the file: No such file or directory (os error 2)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.string());
    auto result = check_attachment_size(c.path);
    if (c.accepted) {
      ASSERT_TRUE(result.has_value()) << result.error();
      EXPECT_EQ(*result, *c.accepted);
    } else {
      ASSERT_FALSE(result.has_value());
      EXPECT_EQ(result.error(), c.refusal);
    }
  }
}

TEST(WriteBytesTo, CreatesAndTruncates) {
  TempDir dir;
  ASSERT_TRUE(write_bytes_to(dir / "f", "long content"));
  // The second text is shorter on purpose: without truncation the file would read "shortcontent".
  ASSERT_TRUE(write_bytes_to(dir / "f", "short"));
  EXPECT_EQ(ramifex::testing::read_file(dir / "f"), "short");
  fs::create_directory(dir / "folder");
  auto failed = write_bytes_to(dir / "folder", "x");
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(file_error_message("a.pdf", failed.error()),
            "Couldn't file \u201ca.pdf\u201d: Is a directory (os error 21)");
}

}  // namespace
}  // namespace ramifex::attachments
