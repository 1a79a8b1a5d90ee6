/*
 * Feeds hand-built context items to the renderer and compares the resulting turns with exact
 * expected values, then reads document references back out of single turns. Items go in as one
 * ordered list, and the expected turns show which items join one turn, which get a turn of their
 * own and which vanish. The quote and reference tests are tables of named cases, and a failing row
 * prints its name. The tests share no state, so they can run in any order.
 */
#include "core/context/render.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/context/document_refs.hpp"
#include "core/engine/turn_prompt.hpp"
#include "tests/support/canvas_records.hpp"

namespace ramifex::context {
namespace {

using model::MessageRole;
using model::NoteKind;
using model::Turn;
using namespace ramifex::testing;

BlockItem block_item(std::string message_id, std::string md, MessageRole role = MessageRole::User,
                     std::string thread_id = "t") {
  // Braced initialisers are evaluated left to right, so "b_" + md has copied the text before md is
  // moved from. Swapping the two would build the block id from a moved-from string.
  return BlockItem{std::move(thread_id), std::move(message_id), "b_" + md, std::move(md), 0, role};
}

TEST(RenderNotesContext, GroupsBlocksByMessageAndPlacesNotes) {
  // The notes item comes before the blocks of its message and is matched by thread and message id
  // together: the last block also says "m1" but belongs to "t2", so its turn carries no notes. The
  // two "m1" blocks of thread "t" are joined by a blank line. The final Comment note has no
  // comment text, which leaves its line ending in a colon and a space.
  const std::vector<ContextItem> items = {
      NotesItem{"t", "m1", {note(NoteKind::Comment, "b", "Some\tblock\n text", "why?"),
                            note(NoteKind::Confirm, "b", "yes"), note(NoteKind::Reject, "b", "no"),
                            note(NoteKind::Withdraw, "b", "hmm"), note(NoteKind::Comment, "b", "q")}},
      block_item("m1", "first"),
      block_item("m1", "second"),
      block_item("m2", "reply", MessageRole::Assistant),
      block_item("m1", "same ids, other thread", MessageRole::User, "t2"),
  };
  EXPECT_EQ(render_notes_context(items),
            (std::vector<Turn>{
                Turn{Turn::User{"[Notes on earlier messages]\n"
                                "- Comment on \"Some block text\": why?\n"
                                "- Confirmed: \"yes\"\n- Rejected: \"no\"\n"
                                "- Withdrew earlier mark on: \"hmm\"\n- Comment on \"q\": \n\n"
                                "first\n\nsecond"}},
                Turn{Turn::Assistant{"reply"}},
                Turn{Turn::User{"same ids, other thread"}}}));
}

TEST(RenderNotesContext, NotesWithoutAUserMessageAreDropped) {
  // The notes name "m1", but its only block is an assistant reply, and notes are written just at
  // the head of a user turn. The expected result is therefore the bare answer.
  const std::vector<ContextItem> items = {
      NotesItem{"t", "m1", {note(NoteKind::Confirm, "b", "x")}},
      block_item("m1", "answer", MessageRole::Assistant),
  };
  EXPECT_EQ(render_notes_context(items), (std::vector<Turn>{Turn{Turn::Assistant{"answer"}}}));
}

TEST(RenderNotesContext, AttachedItemsAndMergesBecomeContextTurns) {
  const model::Anchor source{"t_s", "b_s"};
  // A merge is flattened into one context turn with its inner turns tagged by role. An attached
  // file gives a turn with empty text and the attachment id, while an attached block carries its
  // text and no id. Quotes inside a file name are not escaped in the label.
  const std::vector<ContextItem> items = {
      MergedItem{"t", {"g", source, "Side", std::nullopt,
                       {Turn{Turn::User{"u"}}, Turn{Turn::Assistant{"a"}}}, {}}},
      AttachmentItem{"t", "m1", attached_file("a-0123456789abcdef", "notes \"v2\".txt")},
      AttachmentItem{"t", "m1", attached_block(source, "Side", "quoted md")},
      block_item("m1", "see these"),
  };
  EXPECT_EQ(render_notes_context(items),
            (std::vector<Turn>{
                Turn{Turn::Context{"Merged from Side", "<user>\nu\n</user>\n\n<assistant>\na\n</assistant>",
                                   std::nullopt}},
                Turn{Turn::Context{"Document \"notes \"v2\".txt\"", "", "a-0123456789abcdef"}},
                Turn{Turn::Context{"From \"Side\"", "quoted md", std::nullopt}},
                Turn{Turn::User{"see these"}}}));
}

TEST(NoteQuote, CollapsesWhiteSpaceAndCutsAt200Scalars) {
  const std::string at_limit(200, 'a');
  std::string with_accents;
  for (int i = 0; i < 201; ++i) with_accents += "é";
  struct Case {
    const char* name;
    std::string text;
    std::string quote;
  };
  // "é" takes two bytes in UTF-8, so the 201 accents fill 402 bytes and the 200 that are kept end
  // at byte 400. The ellipsis is added on top of the 200 scalars, not counted among them.
  const std::vector<Case> cases = {
      {"line breaks and tabs", " a\tb\n\nc  ", "a b c"},
      {"exactly 200 stays whole", at_limit, at_limit},
      {"201 is cut", at_limit + "b", at_limit + "…"},
      {"counted in scalars, not bytes", with_accents, with_accents.substr(0, 400) + "…"},
      {"blank", " \n ", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(note_quote(c.text), c.quote) << c.name;
}

TEST(CollectDocumentRefs, FindsTheAttachmentAndEveryWellFormedMarker) {
  const std::string id = "a-0123456789abcdef";
  struct Case {
    const char* name;
    Turn turn;
    std::vector<DocumentRef> refs;
  };
  // A marker is a \x01 byte, "att:", an id, a colon, a name and a closing \x01. A context turn's
  // own id is reported only when its text is empty; otherwise just the markers in the text count.
  // The literals are split after \x01 because a hex escape takes in every hex digit that follows,
  // so "\x01att" would swallow the "a".
  const std::vector<Case> cases = {
      {"user turns have none", Turn{Turn::User{engine::attachment_marker(id, "x")}}, {}},
      {"attachment with empty text", Turn{Turn::Context{"Document \"report.pdf\"", "", id}},
       {{id, "report.pdf"}}},
      {"attachment with text: only markers",
       Turn{Turn::Context{"Document \"report.pdf\"", "see " + engine::attachment_marker("a-1", "one.txt"), id}},
       {{"a-1", "one.txt"}}},
      {"label of another form gives the whole label", Turn{Turn::Context{"From \"x\"", "", id}},
       {{id, "From \"x\""}}},
      {"bare document label", Turn{Turn::Context{"Document \"", "", id}}, {{id, "Document \""}}},
      {"single bound", Turn{Turn::Context{"L", "a \x01" "att:a-1:x", std::nullopt}}, {}},
      {"no colon after the prefix", Turn{Turn::Context{"L", "\x01" "att:a-1\x01", std::nullopt}}, {}},
      {"wrong prefix", Turn{Turn::Context{"L", "\x01" "file:a-1:x\x01", std::nullopt}}, {}},
      {"colons stay in the name", Turn{Turn::Context{"L", engine::attachment_marker("a-1", "a:b:c"), std::nullopt}},
       {{"a-1", "a:b:c"}}},
      {"duplicates kept, scan resumes after each marker",
       Turn{Turn::Context{"L", engine::attachment_marker("a-1", "x") + "\x01junk\x01" + engine::attachment_marker("a-1", "x"),
                          std::nullopt}},
       {{"a-1", "x"}, {"a-1", "x"}}},
  };
  for (const Case& c : cases) EXPECT_EQ(collect_document_refs(c.turn), c.refs) << c.name;
}

}  // namespace
}  // namespace ramifex::context
