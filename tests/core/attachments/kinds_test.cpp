/*
 * Checks what can be told from names and words alone: a file name gives a kind or a refusal
 * written for the user, kind and name together give the media type, and kind words and attachment
 * ids are accepted only in their exact form. The file name cases chain two calls, since the media
 * type is asked with the kind the name has just given.
 */
#include "core/attachments/kinds.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace ramifex::attachments {
namespace {

struct NameCase {
  std::string name;
  std::optional<AttachmentKind> kind;
  std::string refusal;  // when kind is empty
  // Compared only when kind has a value.
  std::string media_type;
};

TEST(KindFromFileName, ClassifiesByLowerCasedExtension) {
  // Only the part after the last dot counts, so a.b.c.Md is Markdown and archive.tar.gz is refused
  // as .gz. A name with nothing before its only dot, nothing after it or no dot at all has no
  // extension, and the refusal quotes the whole name instead. Lower-casing can lengthen an
  // extension: U+0130 becomes i and a combining dot.
  const std::vector<NameCase> cases = {
      {"report.PDF", AttachmentKind::Pdf, "", "application/pdf"},
      {"a.docx", AttachmentKind::Docx, "",
       "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
      {"notes.md", AttachmentKind::Markdown, "", "text/markdown"},
      {"notes.Markdown", AttachmentKind::Markdown, "", "text/markdown"},
      {"plain.txt", AttachmentKind::Text, "", "text/plain"},
      {"page.htm", AttachmentKind::Html, "", "text/html"},
      {"page.HTML", AttachmentKind::Html, "", "text/html"},
      {"table.csv", AttachmentKind::Csv, "", "text/csv"},
      {"photo.JPEG", AttachmentKind::Image, "", "image/jpeg"},
      {"photo.jpg", AttachmentKind::Image, "", "image/jpeg"},
      {"shot.png", AttachmentKind::Image, "", "image/png"},
      {"anim.GIF", AttachmentKind::Image, "", "image/gif"},
      {"pic.WebP", AttachmentKind::Image, "", "image/webp"},
      {"a.b.c.Md", AttachmentKind::Markdown, "", "text/markdown"},
      {"archive.tar.gz", std::nullopt, "Ramifex can't read .gz files yet.", ""},
      {".md", std::nullopt, "Ramifex can't read \u201c.md\u201d yet.", ""},
      {"notes.", std::nullopt, "Ramifex can't read \u201cnotes.\u201d yet.", ""},
      {"README", std::nullopt, "Ramifex can't read \u201cREADME\u201d yet.", ""},
      {"", std::nullopt, "Ramifex can't read \u201c\u201d yet.", ""},
      // Full Unicode case mapping, not ASCII only.
      {"lied.\u00c9T\u00c9", std::nullopt, "Ramifex can't read .\u00e9t\u00e9 files yet.", ""},
      {"x.\u0130", std::nullopt, "Ramifex can't read .i\u0307 files yet.", ""},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto kind = kind_from_file_name(c.name);
    if (c.kind) {
      // Has to stop the test, because the next line dereferences the result.
      ASSERT_TRUE(kind.has_value()) << kind.error();
      EXPECT_EQ(*kind, *c.kind);
      EXPECT_EQ(attachment_media_type(*kind, c.name), c.media_type);
    } else {
      ASSERT_FALSE(kind.has_value());
      EXPECT_EQ(kind.error(), c.refusal);
    }
  }
}

TEST(AttachmentMediaType, ImageWithoutKnownExtensionIsJpeg) {
  EXPECT_EQ(attachment_media_type(AttachmentKind::Image, "noext"), "image/jpeg");
  EXPECT_EQ(attachment_media_type(AttachmentKind::Image, "x.bmp"), "image/jpeg");
  // A non-image kind ignores the name.
  EXPECT_EQ(attachment_media_type(AttachmentKind::Pdf, "x.png"), "application/pdf");
}

TEST(ParseAttachmentKind, RoundTripsEveryWordAndRefusesOthers) {
  // A kind added to kAllAttachmentKinds is covered here without a change to the test.
  for (AttachmentKind kind : kAllAttachmentKinds) {
    auto parsed = parse_attachment_kind(attachment_kind_word(kind));
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(*parsed, kind);
  }
  // Words are compared as they stand, without trimming or a change of case, and a file extension
  // such as jpeg isn't a kind word.
  for (std::string_view word : {"PDF", "Image", "", " pdf", "jpeg"}) {
    auto parsed = parse_attachment_kind(word);
    ASSERT_FALSE(parsed.has_value()) << word;
    EXPECT_EQ(parsed.error(),
              fmt::format("unknown variant `{}`, expected one of `pdf`, `docx`, `markdown`, "
                          "`text`, `html`, `csv`, `image`",
                          word));
  }
}

TEST(IsAttachmentId, AcceptsOnlyTheExactForm) {
  // The form is "a-" and sixteen lower-case hexadecimal digits; fifteen, seventeen or a g are
  // refused. The case with ../ has exactly sixteen characters after the hyphen, so only the check
  // of each character can refuse it, not the length.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"a-ba7816bf8f01cfea", true},
      {"a-0123456789abcdef", true},
      {"a-BA7816BF8F01CFEA", false},
      {"a-ba7816bf8f01cfe", false},
      {"a-ba7816bf8f01cfeaa", false},
      {"b-ba7816bf8f01cfea", false},
      {"a_ba7816bf8f01cfea", false},
      {"a-ba7816bf8f01cfeg", false},
      {"a-../../../../etc/", false},
      {"", false},
  };
  for (const auto& [text, ok] : cases) EXPECT_EQ(is_attachment_id(text), ok) << text;
}

}  // namespace
}  // namespace ramifex::attachments
