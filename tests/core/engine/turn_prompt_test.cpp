/*
 * Checks how the text of an attached document gets into the prompt of a turn. The work has two
 * steps: document_text reads the stored text from the canvas folder or picks a bracketed sentence
 * saying why there is none, and put_document_text places a text into a context turn. A marker
 * built from the attachment's id and name links the two, showing where in a turn the document
 * belongs. The tests of the first step lay out real files in a temporary canvas, while those of
 * the second work on turns in memory only.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/engine/turn_prompt.hpp"
#include "tests/support/temp_dir.hpp"

namespace ramifex::engine {
namespace {

using model::AttachmentMeta;
using model::TextStatus;
using model::Turn;

// Two different ids of the same shape, so that a lookup or a marker match that ignores the id
// would give a wrong result.
constexpr std::string_view kReport = "a-0123456789abcdef";
constexpr std::string_view kScan = "a-fedcba9876543210";

TEST(ReplySystemPrompt, EndsWithTheFormattingRules) {
  EXPECT_TRUE(kReplySystemPrompt.starts_with("You are a thinking partner in Ramifex"));
  // Only the start and the end of the prompt are fixed here; the wording between them can change
  // without breaking this test.
  EXPECT_TRUE(kReplySystemPrompt.ends_with(
      ". Reply in markdown with short paragraphs and lists; the user can act on each paragraph "
      "and each list item separately. When you produce a visual (a UI mockup, diagram, or "
      "chart), put it in a fenced html or svg code block."));
}

TEST(DocumentPlaceholders, NameTheFile) {
  // The name goes in as it is: quotes inside it are not escaped, so the sentence shows them next
  // to its own.
  EXPECT_EQ(missing_document_text("a \"b\".pdf"), "[file \"a \"b\".pdf\" is missing from this canvas]");
  EXPECT_EQ(no_text_found_text("scan.pdf"), "[no text found in \"scan.pdf\": it may be a scanned image]");
  EXPECT_EQ(unreadable_document_text("x.docx"), "[couldn't read \"x.docx\"]");
  // The expected literal is split after \x01 because the "a" of "att" is a hex digit and would
  // otherwise be read as part of the escape.
  EXPECT_EQ(attachment_marker("a-1", "n:a:me"), "\x01" "att:a-1:n:a:me\x01");
}

AttachmentMeta entry(std::string_view id, std::string name, TextStatus status) {
  AttachmentMeta meta;
  meta.id = id;
  meta.name = std::move(name);
  meta.kind = attachments::AttachmentKind::Pdf;
  meta.text = std::move(status);
  return meta;
}

TEST(DocumentText, ChoosesTheTextOrWhyThereIsNone) {
  struct Case {
    const char* name;
    std::optional<std::string> stored_file;  // written as "attachments/{id}/{entry name}"
    std::optional<std::string> text_md;      // written as "attachments/{id}/text.md"
    TextStatus status;
    std::string expected;
  };
  // With status ok only text.md matters: it must exist and be valid UTF-8, or the document counts
  // as missing, while the stored file itself may be gone. With empty or failed the stored file is
  // looked for first, so "failed without its file" says missing and not "couldn't read". A
  // leftover text.md, as in the "stale" cases, is never used then.
  const std::vector<Case> cases = {
      {"ok with its text, kept as it is", "%PDF", "  # Report\n\nbody\n", TextStatus::ok(), "  # Report\n\nbody\n"},
      {"ok needs only the text", std::nullopt, "body", TextStatus::ok(), "body"},
      {"ok without a text file", "%PDF", std::nullopt, TextStatus::ok(),
       "[file \"stored.pdf\" is missing from this canvas]"},
      {"ok with a text that is not UTF-8", "%PDF", "bad \xFF byte", TextStatus::ok(),
       "[file \"stored.pdf\" is missing from this canvas]"},
      {"empty", "%PDF", std::nullopt, TextStatus::empty(),
       "[no text found in \"stored.pdf\": it may be a scanned image]"},
      {"failed", "%PDF", "stale", TextStatus::failed("the file is damaged"), "[couldn't read \"stored.pdf\"]"},
      {"empty without its file", std::nullopt, std::nullopt, TextStatus::empty(),
       "[file \"stored.pdf\" is missing from this canvas]"},
      {"failed without its file", std::nullopt, "stale", TextStatus::failed("took too long to read"),
       "[file \"stored.pdf\" is missing from this canvas]"},
  };
  for (const Case& c : cases) {
    // Each case gets its own folder, since a file left by an earlier case would change the answer
    // of those that expect it to be absent.
    testing::TempDir canvas;
    const auto folder = canvas / "attachments" / kReport;
    std::filesystem::create_directories(folder);
    if (c.stored_file) testing::write_file(folder / "stored.pdf", *c.stored_file);
    if (c.text_md) testing::write_file(folder / "text.md", *c.text_md);
    // The wanted entry stands second, which shows that it is found by id and not by position.
    const std::vector<AttachmentMeta> index = {entry(kScan, "other.pdf", TextStatus::ok()),
                                               entry(kReport, "stored.pdf", c.status)};
    // The name passed in differs from the entry's on purpose: when the index knows the id, the
    // placeholder must show "stored.pdf".
    EXPECT_EQ(document_text(canvas.path(), index, kReport, "as named in the turn.pdf"), c.expected) << c.name;
  }
}

// Without an entry for the id there is no stored name, so the caller's name is shown instead, even
// when it is empty.
TEST(DocumentText, UnknownIdUsesTheReferencesName) {
  testing::TempDir canvas;
  const std::vector<AttachmentMeta> index = {entry(kScan, "scan.pdf", TextStatus::ok())};
  EXPECT_EQ(document_text(canvas.path(), index, kReport, "report.pdf"),
            "[file \"report.pdf\" is missing from this canvas]");
  EXPECT_EQ(document_text(canvas.path(), {}, kReport, ""), "[file \"\" is missing from this canvas]");
}

TEST(DocumentText, FirstEntryWithTheIdCounts) {
  testing::TempDir canvas;
  testing::write_file(canvas / "attachments" / kReport / "first.pdf", "%PDF");
  // Only first.pdf exists on disk, and the two entries have different statuses. The answer "no
  // text found" can therefore come from the first entry alone; the second would give a missing
  // file.
  const std::vector<AttachmentMeta> index = {entry(kReport, "first.pdf", TextStatus::empty()),
                                             entry(kReport, "second.pdf", TextStatus::failed("x"))};
  EXPECT_EQ(document_text(canvas.path(), index, kReport, "turn.pdf"),
            "[no text found in \"first.pdf\": it may be a scanned image]");
}

// A stored name that leads out of the attachment's folder is no imported file.
TEST(DocumentText, NameOutsideTheFolderCountsAsMissing) {
  testing::TempDir canvas;
  // The file really exists at the place "../secret.pdf" leads to, and the id's folder is created
  // so that the path resolves. A plain check for existence would find it and answer "couldn't
  // read" instead of missing.
  testing::write_file(canvas / "attachments" / "secret.pdf", "%PDF");
  std::filesystem::create_directories(canvas / "attachments" / kReport);
  const std::vector<AttachmentMeta> index = {entry(kReport, "../secret.pdf", TextStatus::failed("x"))};
  EXPECT_EQ(document_text(canvas.path(), index, kReport, "turn.pdf"),
            "[file \"../secret.pdf\" is missing from this canvas]");
}

// By default the turn belongs to the report; passing std::nullopt makes a context turn without an
// attachment, in which only markers can be replaced.
Turn context(std::string text, std::optional<std::string> attachment = std::string(kReport)) {
  return Turn{Turn::Context{"Document \"report.pdf\"", std::move(text), std::move(attachment)}};
}

TEST(PutDocumentText, FillsTheTurnOrReplacesItsMarkers) {
  const std::string report = attachment_marker(kReport, "report.pdf");
  const std::string scan = attachment_marker(kScan, "scan.pdf");
  struct Case {
    const char* name;
    Turn turn;
    Turn expected;
  };
  // An empty context turn is filled when its attachment has the given id. A turn with text is
  // never filled; only complete markers with both the same id and the same name are replaced in
  // it, so "see M and M." becomes "see DOC and DOC." User and assistant turns keep even a full
  // marker, since it is part of what was said.
  const std::vector<Case> cases = {
      {"the turn is the document", context(""), context("DOC")},
      {"a text keeps the turn from being filled", context("see " + report + " and " + report + "."),
       context("see DOC and DOC.")},
      {"a text without the marker stays", context("just words"), context("just words")},
      {"another attachment's empty turn stays", context("", std::string(kScan)), context("", std::string(kScan))},
      {"no attachment, markers replaced", context(scan + report, std::nullopt), context(scan + "DOC", std::nullopt)},
      {"the same id under another name stays", context(attachment_marker(kReport, "old.pdf")),
       context(attachment_marker(kReport, "old.pdf"))},
      {"half a marker stays", context(report.substr(0, report.size() - 1)), context(report.substr(0, report.size() - 1))},
      {"user turns are left alone", Turn{Turn::User{report}}, Turn{Turn::User{report}}},
      {"assistant turns are left alone", Turn{Turn::Assistant{report}}, Turn{Turn::Assistant{report}}},
  };
  for (const Case& c : cases) {
    // Works on a copy, because put_document_text changes the turn in place and the case list is
    // const.
    Turn turn = c.turn;
    put_document_text(turn, kReport, "report.pdf", "DOC");
    EXPECT_EQ(turn, c.expected) << c.name;
  }
}

TEST(PutDocumentText, InsertedTextIsNotSearchedAgain) {
  const std::string marker = attachment_marker(kReport, "report.pdf");
  Turn turn = context("[" + marker + "]");
  // The inserted text holds the very marker being replaced. The search has to go on behind the
  // inserted text; starting over would find that marker again and never finish.
  put_document_text(turn, kReport, "report.pdf", "quotes " + marker);
  EXPECT_EQ(turn, context("[quotes " + marker + "]"));
}

TEST(PutDocumentText, NamesWithColons) {
  // Colons also separate the parts of a marker, so a name such as "a:b:c.txt" shows that the
  // marker is matched as a whole and not cut at its colons.
  Turn turn = context("x" + attachment_marker(kReport, "a:b:c.txt") + "y", std::nullopt);
  put_document_text(turn, kReport, "a:b:c.txt", "T");
  EXPECT_EQ(turn, context("xTy", std::nullopt));
}

}  // namespace
}  // namespace ramifex::engine
