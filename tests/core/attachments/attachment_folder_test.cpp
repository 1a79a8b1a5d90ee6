/*
 * Checks how a canvas directory and an attachment id lead to files on disk, and what is reported
 * when they don't. Tests lay out files and links under two temporary directories, one for the
 * canvas and one for places outside it, then call the lookups with the canvas path and compare
 * what comes back. The first ones pin what is refused: links, odd names and malformed ids. The
 * later ones pin when extracted text counts as missing and how metadata is rebuilt from what a
 * folder holds.
 */
#include "core/attachments/attachment_folder.hpp"

#include <filesystem>

#include <gtest/gtest.h>

#include "tests/support/temp_dir.hpp"

namespace ramifex::attachments {
namespace {

namespace fs = std::filesystem;
using ramifex::testing::TempDir;
using ramifex::testing::write_file;

// An `a-` followed by 16 lower-case hex digits. The tests also try it in capitals and one digit
// short, and both find nothing.
constexpr std::string_view kId = "a-ba7816bf8f01cfea";

model::AttachmentMeta meta(std::string name, AttachmentKind kind = AttachmentKind::Pdf,
                           model::TextStatus text = model::TextStatus::ok()) {
  model::AttachmentMeta m;
  m.id = std::string(kId);
  m.name = std::move(name);
  m.kind = kind;
  m.text = std::move(text);
  return m;
}

class AttachmentFolderTest : public ::testing::Test {
 protected:
  // Must lie in `attachments` under the canvas: the linked-folder test creates or links that
  // directory by name and expects this path to be inside it.
  fs::path folder() const { return attachment_folder(canvas_.path(), kId); }
  void put(std::string_view name, std::string_view bytes) { write_file(folder() / name, bytes); }

  TempDir canvas_;
  TempDir outside_;
};

TEST_F(AttachmentFolderTest, FilePathAcceptsOnlyAPlainRegularFileInsideTheFolder) {
  put("report.pdf", "%PDF");
  fs::create_directories(folder() / "sub");
  fs::create_symlink(folder() / "report.pdf", folder() / "inner-link.pdf");
  write_file(outside_ / "secret.pdf", "secret");
  fs::create_symlink(outside_ / "secret.pdf", folder() / "outer-link.pdf");

  EXPECT_EQ(attachment_file_path(canvas_.path(), meta("report.pdf")), folder() / "report.pdf");
  // The names fail on different grounds: path pieces, a directory, a missing file, and links even
  // when the target lies in the same folder. The last one climbs out and back in to the real
  // report.pdf, so it shows that the name's form is checked and not just where it ends.
  for (const std::string& name : std::vector<std::string>{"../x", "a/b", ".", "..", "", "sub", "missing.pdf", "inner-link.pdf",
                           "outer-link.pdf", "../" + std::string(kId) + "/report.pdf"}) {
    EXPECT_FALSE(attachment_file_path(canvas_.path(), meta(name))) << name;
  }
  model::AttachmentMeta bad_id = meta("report.pdf");
  bad_id.id = "a-BA7816BF8F01CFEA";
  EXPECT_FALSE(attachment_file_path(canvas_.path(), bad_id));
}

TEST_F(AttachmentFolderTest, NothingIsFoundThroughALinkedFolderLeadingOutOfTheCanvas) {
  write_file(outside_ / "id" / "report.pdf", "%PDF");
  write_file(outside_ / "id" / "text.md", "outside text");
  fs::create_directories(canvas_ / "attachments");
  fs::create_symlink(outside_ / "id", folder());
  EXPECT_FALSE(attachment_file_path(canvas_.path(), meta("report.pdf")));
  EXPECT_FALSE(text_md_path(canvas_.path(), kId));

  // Removing the link leaves its target alone. It has to go first because fs::remove deletes a
  // directory only when it is empty. The second half then moves the link one level up, to
  // `attachments` itself.
  fs::remove(folder());
  fs::remove(canvas_ / "attachments");
  fs::create_directories(outside_ / "all" / kId);
  write_file(outside_ / "all" / kId / "text.md", "outside text");
  fs::create_symlink(outside_ / "all", canvas_ / "attachments");
  EXPECT_FALSE(text_md_path(canvas_.path(), kId));
}

// The canvas path itself may be a link; only links below it are refused. The check for being
// inside therefore has to compare with the canvas's resolved location.
TEST_F(AttachmentFolderTest, ACanvasReachedThroughALinkIsReadNormally) {
  put("report.pdf", "%PDF");
  put("text.md", "inside");
  fs::create_symlink(canvas_.path(), outside_ / "via-link.ramifex");
  EXPECT_TRUE(attachment_file_path(outside_ / "via-link.ramifex", meta("report.pdf")));
  EXPECT_EQ(text_md_path(outside_ / "via-link.ramifex", kId), "inside");
}

TEST_F(AttachmentFolderTest, TextMdIsReadOnlyAsStrictUtf8FromARegularFileInside) {
  EXPECT_FALSE(text_md_path(canvas_.path(), kId));  // no folder
  put("text.md", "héllo");
  EXPECT_EQ(text_md_path(canvas_.path(), kId), "héllo");
  EXPECT_FALSE(text_md_path(canvas_.path(), "a-ba7816bf8f01cfe"));
  put("text.md", "bad \xff byte");
  EXPECT_FALSE(text_md_path(canvas_.path(), kId));
}

TEST_F(AttachmentFolderTest, TextMdLinkedOutsideIsNeitherReadNorCountedAsPresent) {
  write_file(outside_ / "id_ed25519", "PRIVATE KEY");
  put("report.pdf", "%PDF");
  fs::create_symlink(outside_ / "id_ed25519", folder() / "text.md");
  EXPECT_FALSE(text_md_path(canvas_.path(), kId));
  // The stored file is present and its status is ok, so true can only come from the linked text.md
  // counting as absent.
  EXPECT_TRUE(attachment_text_missing(canvas_.path(), meta("report.pdf")));
  // Not even a link that stays inside the folder is read.
  fs::remove(folder() / "text.md");
  fs::create_symlink(folder() / "report.pdf", folder() / "text.md");
  EXPECT_FALSE(text_md_path(canvas_.path(), kId));
}

TEST_F(AttachmentFolderTest, TextMdInAnotherLetterCaseIsReadWhenItIsTheOnlyOne) {
  // The exact name wins; failing that, a single name that differs only in case is taken, and two
  // such names give nothing. The steps need a disk that tells cases apart, since elsewhere the
  // three names are one file.
  put("Text.md", "from a case-blind disk");
  EXPECT_EQ(text_md_path(canvas_.path(), kId), "from a case-blind disk");
  put("TEXT.MD", "second");
  EXPECT_FALSE(text_md_path(canvas_.path(), kId));  // ambiguous
  put("text.md", "exact");
  EXPECT_EQ(text_md_path(canvas_.path(), kId), "exact");
}

TEST_F(AttachmentFolderTest, TextMissingCases) {
  struct Case {
    std::string what;
    std::vector<std::pair<std::string, std::string>> files;
    model::AttachmentMeta entry;
    bool missing;
  };
  // A missing stored file gives true whatever else is there. With it present, text.md is wanted
  // unless the entry is an image or its extraction failed, and a stored file that is itself named
  // text.md in some letter case serves as its own text.
  const std::vector<Case> cases = {
      {"stored file gone", {{"text.md", "t"}}, meta("report.pdf"), true},
      {"stored file gone, image", {}, meta("a.png", AttachmentKind::Image), true},
      {"text present", {{"report.pdf", "x"}, {"text.md", "t"}}, meta("report.pdf"), false},
      {"text absent", {{"report.pdf", "x"}}, meta("report.pdf"), true},
      {"image needs no text", {{"a.png", "x"}}, meta("a.png", AttachmentKind::Image), false},
      {"failed extraction has none",
       {{"report.pdf", "x"}},
       meta("report.pdf", AttachmentKind::Pdf, model::TextStatus::failed("the file is damaged")),
       false},
      {"a text.md is its own text", {{"TEXT.md", "t"}}, meta("TEXT.md", AttachmentKind::Markdown),
       false},
      {"text in another case", {{"notes.txt", "x"}, {"Text.MD", "t"}},
       meta("notes.txt", AttachmentKind::Text), false},
      {"text is a folder", {{"report.pdf", "x"}, {"text.md/inner", "t"}}, meta("report.pdf"), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The cases share one canvas, so files left from one would change the result of the next.
    fs::remove_all(folder());
    fs::create_directories(folder());
    for (const auto& [name, bytes] : c.files) put(name, bytes);
    EXPECT_EQ(attachment_text_missing(canvas_.path(), c.entry), c.missing);
  }
}

TEST_F(AttachmentFolderTest, ExistingFolderIsDescribedByItsSmallestVisibleName) {
  // Spaces count, and é is one character though two bytes: 2 + 3 + 1 + 5 + 1 + 1 + 2 gives the 15
  // expected below.
  put("text.md", "  two words é  ");
  put("report.pdf", "12345");
  put("appendix.pdf", "123");
  // A dot sorts before the letters, so this name would be picked if hidden files took part.
  put(".DS_Store", "hidden");
  const model::AttachmentMeta found =
      load_existing_attachment(canvas_.path(), kId, "given.txt", AttachmentKind::Text, 99);
  EXPECT_EQ(found.id, kId);
  EXPECT_EQ(found.name, "appendix.pdf");
  EXPECT_EQ(found.kind, AttachmentKind::Pdf);
  EXPECT_EQ(found.media_type, "application/pdf");
  EXPECT_EQ(found.size, 3u);
  EXPECT_EQ(found.text, model::TextStatus::ok());
  EXPECT_EQ(found.text_chars, 15u);
}

TEST_F(AttachmentFolderTest, ExistingFolderFallbacks) {
  struct Case {
    std::string what;
    std::vector<std::pair<std::string, std::string>> files;
    std::string name;
    AttachmentKind kind;
    std::uint64_t size;
    model::TextStatus text;
    std::uint64_t chars;
  };
  // Text of white space only is reported as empty yet keeps its count of 3. Without text.md a PDF
  // is marked failed and an image ok. An unknown extension keeps the given kind but takes the
  // file's own size, 1; the given 77 survives only in the empty folder.
  const std::vector<Case> cases = {
      {"pdf without text", {{"a.pdf", "1234"}}, "a.pdf", AttachmentKind::Pdf, 4,
       model::TextStatus::failed("the file is damaged"), 0},
      {"image without text", {{"a.png", "12"}}, "a.png", AttachmentKind::Image, 2,
       model::TextStatus::ok(), 0},
      {"blank text", {{"a.txt", "1"}, {"text.md", " \n\t"}}, "a.txt", AttachmentKind::Text, 1,
       model::TextStatus::empty(), 3},
      {"only a text.md in another case", {{"Text.md", "# hi"}}, "Text.md",
       AttachmentKind::Markdown, 4, model::TextStatus::ok(), 4},
      {"only the text file", {{"text.md", "abc"}}, "text.md", AttachmentKind::Markdown, 3,
       model::TextStatus::ok(), 3},
      {"unknown extension keeps the given kind", {{"data.bin", "1"}, {"text.md", "x"}}, "data.bin",
       AttachmentKind::Html, 1, model::TextStatus::ok(), 1},
      {"empty folder", {}, "given.html", AttachmentKind::Html, 77,
       model::TextStatus::failed("the file is damaged"), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(folder());
    fs::create_directories(folder());
    for (const auto& [name, bytes] : c.files) put(name, bytes);
    const model::AttachmentMeta found =
        load_existing_attachment(canvas_.path(), kId, "given.html", AttachmentKind::Html, 77);
    EXPECT_EQ(found.name, c.name);
    EXPECT_EQ(found.kind, c.kind);
    EXPECT_EQ(found.size, c.size);
    EXPECT_EQ(found.text, c.text);
    EXPECT_EQ(found.text_chars, c.chars);
  }
}

TEST_F(AttachmentFolderTest, MissingFolderUsesEverythingGiven) {
  // The media type was not given: it follows from the name, whose extension is recognized in
  // capitals too.
  const model::AttachmentMeta found =
      load_existing_attachment(canvas_.path(), kId, "photo.JPG", AttachmentKind::Image, 5);
  EXPECT_EQ(found.name, "photo.JPG");
  EXPECT_EQ(found.kind, AttachmentKind::Image);
  EXPECT_EQ(found.media_type, "image/jpeg");
  EXPECT_EQ(found.size, 5u);
  EXPECT_EQ(found.text, model::TextStatus::ok());
}

}  // namespace
}  // namespace ramifex::attachments
