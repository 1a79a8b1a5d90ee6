/*
 * Pins the markdown form of a thread and the way a thread is saved. The format tests build a
 * Thread in memory, compare render_thread_md with literal text, and feed that or hand-written text
 * to parse_thread_md, which returns either a thread or an error message. Notes are not part of
 * what is read back, though attachments held in them show up as link lines in the markdown. The
 * SaveThread tests then check the files on disk: the markdown is written first and the notes JSON
 * second, and save_thread_notes writes the JSON alone.
 */
#include "core/store/thread_md.hpp"

#include <gtest/gtest.h>

#include "core/store/thread_notes_file.hpp"
#include "tests/support/temp_dir.hpp"

namespace ramifex::store {
namespace {

using model::Attached;
using model::Block;
using model::Message;
using model::MessageRole;
using model::Thread;
using ramifex::testing::read_file;
using ramifex::testing::TempDir;
using ramifex::testing::write_file;

// The expected strings spell this instant out as text, so changing the number means changing them
// as well.
constexpr text::Instant MARCH_1_0930{1772357400, 0};  // 2026-03-01T09:30:00Z

// The smallest thread the tests use: usage, parent, named_by_user, messages and notes stay at
// their defaults, and each test sets just what it is about.
Thread bare_thread() {
  Thread thread;
  thread.id = "t_000000000001";
  thread.name = "Plan";
  thread.model = "anthropic:claude";
  thread.created = MARCH_1_0930;
  return thread;
}

Message message(std::string id, MessageRole role, std::vector<Block> blocks) {
  return Message{std::move(id), role, MARCH_1_0930, std::move(blocks)};
}

// The thread read back has no notes: they live in the notes file.
Thread without_notes(Thread thread) {
  thread.notes = {};
  return thread;
}

// A failed parse is recorded but does not stop the calling test, which goes on with an empty
// Thread. The error is streamed only when the check fails, which matters because error() may not
// be called on a result that holds a value.
Thread parsed(std::string_view text) {
  auto thread = parse_thread_md(text);
  EXPECT_TRUE(thread.has_value()) << thread.error();
  return thread ? *thread : Thread{};
}

// An empty description still gets its line, because the reader requires that field, while the
// absent usage, parent and namedByUser get none.
TEST(ThreadMd, ThreadWithoutMessagesIsSevenLines) {
  const Thread thread = bare_thread();
  const std::string text = render_thread_md(thread);
  EXPECT_EQ(text,
            "---\n"
            "id: \"t_000000000001\"\n"
            "name: \"Plan\"\n"
            "description: \"\"\n"
            "model: \"anthropic:claude\"\n"
            "created: \"2026-03-01T09:30:00Z\"\n"
            "---\n");
  EXPECT_EQ(parsed(text), thread);
}

TEST(ThreadMd, EveryFieldAndLineInItsPlace) {
  Thread thread = bare_thread();
  thread.name = "Say \"hi\"\t\x01";
  thread.description = "Zürich";
  thread.usage = model::TokenUsage{1200, 345, 0.5};
  thread.named_by_user = true;
  thread.parent = model::Anchor{"t_000000000009", "b_000000000009"};
  thread.created = {MARCH_1_0930.seconds, 250'000'000};
  thread.messages = {
      message("m_000000000001", MessageRole::Document, {{"b_000000000001", "report text", 0}}),
      message("m_000000000002", MessageRole::User,
              {{"b_000000000002", "- item", 0}, {"b_000000000003", "- nested", 1}}),
      message("m_000000000003", MessageRole::Assistant, {}),
  };
  // The fraction takes as many groups of three digits as it needs: 125'000 nanoseconds print as
  // .000125, and the 250'000'000 above as .250. A whole second prints no fraction.
  thread.messages[2].created = {MARCH_1_0930.seconds, 125'000};
  // Both maps are keyed by message id. A document's own file and a message's attached files become
  // link lines under the heading, while the attached Block leaves no trace in the markdown.
  thread.notes.documents["m_000000000001"] = Attached{Attached::File{"a-00000000000000bb", "report.docx"}};
  thread.notes.attached["m_000000000002"] = {
      Attached{Attached::File{"a-00000000000000aa", "a [1] (x) #2.txt"}},
      Attached{Attached::Block{{"t_1", "b_1"}, "Other", "quoted"}},
      Attached{Attached::File{"a-00000000000000cc", "tab\there é.md"}},
  };
  // In a link the label and the target are escaped differently. The label puts a backslash before
  // square brackets and turns the tab into a space. The target percent-encodes per byte, so the
  // tab becomes %09 and é becomes %C3%A9, and parentheses are encoded too since a bare one could
  // end the link early. The last message has no blocks, so the text ends right after its heading.
  const std::string expected =
      "---\n"
      "id: \"t_000000000001\"\n"
      "name: \"Say \\\"hi\\\"\\t\\u0001\"\n"
      "description: \"Zürich\"\n"
      "model: \"anthropic:claude\"\n"
      "usage: {\"inputTokens\":1200,\"outputTokens\":345,\"costUsd\":0.5}\n"
      "namedByUser: true\n"
      "parent: {\"threadId\":\"t_000000000009\",\"blockId\":\"b_000000000009\"}\n"
      "created: \"2026-03-01T09:30:00.250Z\"\n"
      "---\n"
      "\n"
      "<!-- rx:msg m_000000000001 document 2026-03-01T09:30:00Z -->\n"
      "### Document\n"
      "📎 [report.docx](../attachments/a-00000000000000bb/report.docx)\n"
      "\n"
      "<!-- rx:b b_000000000001 0 -->\n"
      "report text\n"
      "\n"
      "<!-- rx:msg m_000000000002 user 2026-03-01T09:30:00Z -->\n"
      "### You\n"
      "📎 [a \\[1\\] (x) #2.txt](../attachments/a-00000000000000aa/a%20%5B1%5D%20%28x%29%20%232.txt)\n"
      "📎 [tab here é.md](../attachments/a-00000000000000cc/tab%09here%20%C3%A9.md)\n"
      "\n"
      "<!-- rx:b b_000000000002 0 -->\n"
      "- item\n"
      "\n"
      "<!-- rx:b b_000000000003 1 -->\n"
      "- nested\n"
      "\n"
      "<!-- rx:msg m_000000000003 assistant 2026-03-01T09:30:00.000125Z -->\n"
      "### Assistant\n";
  EXPECT_EQ(render_thread_md(thread), expected);
  // The link lines stand between the heading and the first block marker, where the reader skips
  // them, so the attachments do not come back from the markdown.
  EXPECT_EQ(parsed(expected), without_notes(thread));
}

TEST(ThreadMd, CostWrittenInShortestFormOrNull) {
  struct Case {
    std::optional<double> cost;
    const char* line;
    std::optional<double> read_back;
  };
  // JSON has no form for NaN or infinity, so both are written as null and read back as absent. 1.0
  // keeps its decimal, and 0.1 + 0.2 needs all 17 digits to give the same double again.
  const Case cases[] = {
      {1.0, "usage: {\"inputTokens\":1,\"outputTokens\":2,\"costUsd\":1.0}", 1.0},
      {0.1 + 0.2, "usage: {\"inputTokens\":1,\"outputTokens\":2,\"costUsd\":0.30000000000000004}",
       0.1 + 0.2},
      {std::nullopt, "usage: {\"inputTokens\":1,\"outputTokens\":2,\"costUsd\":null}", std::nullopt},
      {std::numeric_limits<double>::quiet_NaN(),
       "usage: {\"inputTokens\":1,\"outputTokens\":2,\"costUsd\":null}", std::nullopt},
      {std::numeric_limits<double>::infinity(),
       "usage: {\"inputTokens\":1,\"outputTokens\":2,\"costUsd\":null}", std::nullopt},
  };
  for (const auto& c : cases) {
    Thread thread = bare_thread();
    thread.usage = model::TokenUsage{1, 2, c.cost};
    const std::string text = render_thread_md(thread);
    // The added line feed makes the match run to the end of the line, so extra digits or keys
    // after the expected part would fail.
    EXPECT_NE(text.find(std::string(c.line) + "\n"), std::string::npos) << text;
    // A null cost empties only cost_usd; the usage and its token counts must still be there.
    ASSERT_TRUE(parsed(text).usage.has_value());
    EXPECT_EQ(parsed(text).usage->cost_usd, c.read_back) << c.line;
  }
}

// Block texts that must come back unchanged, as the last block of the file and followed by
// another marker.
TEST(ThreadMd, BlockTextsRoundTrip) {
  // Line feeds at the end of a text must not be confused with the empty line before a marker.
  // "a\n" followed by a marker is written as a, two empty lines, then the marker; the reader drops
  // one empty line and joins the rest back into "a\n". The lone CR survives because no line feed
  // follows it.
  const std::string texts[] = {
      "",
      "\n",
      "a\n",
      "a\n\n",
      "### x first line looks like a heading",
      "<!-- rx:b b_000000000009 0 -->",
      "\\<!-- rx:b b_000000000009 0 -->",
      "\\\\\\<!-- rx:msg m_000000000009 user 2026-03-01T09:30:00Z -->",
      "<!-- rx: not a marker at all",
      "<!-- rx:b b_000000000009 0 -->\nmiddle\n\\<!-- rx:\n",
      "lone\rCR and trailing \\",
      "<!-- not ours -->",
  };
  for (const std::string& md : texts) {
    Thread thread = bare_thread();
    thread.messages = {message("m_000000000001", MessageRole::Assistant,
                               {{"b_000000000001", md, 2}, {"b_000000000002", md, 0}})};
    const Thread back = parsed(render_thread_md(thread));
    // PrintToString escapes control characters, so a CR or a line feed in the failing text is
    // visible in the output.
    EXPECT_EQ(back, thread) << ::testing::PrintToString(md);
  }
}

// The writer adds one backslash to a line made of any number of backslashes followed by the marker
// opening, and the reader takes one off. Escaping already escaped lines too is what keeps the two
// apart: none becomes one, one becomes two. The junk line is escaped although it is no valid
// marker, since the reader would refuse it otherwise. The line starting with a space cannot be
// taken for a marker and stays as it is.
TEST(ThreadMd, MarkerLikeTextLinesGetOneMoreBackslash) {
  Thread thread = bare_thread();
  thread.messages = {message("m_000000000001", MessageRole::User,
                             {{"b_000000000001",
                               "<!-- rx:b b_000000000009 0 -->\n\\<!-- rx:b b_000000000009 0 -->\n"
                               "<!-- rx:junk\n \\<!-- rx:b b_000000000009 0 -->",
                               0}})};
  const std::string text = render_thread_md(thread);
  // The search text starts at a line feed, so a surplus backslash on the first line would not slip
  // through.
  EXPECT_NE(text.find("\n\\<!-- rx:b b_000000000009 0 -->\n\\\\<!-- rx:b b_000000000009 0 -->\n"
                      "\\<!-- rx:junk\n \\<!-- rx:b b_000000000009 0 -->\n"),
            std::string::npos)
      << text;
}

TEST(ThreadMd, CrLfFileReadsLikeLf) {
  Thread thread = bare_thread();
  thread.messages = {message("m_000000000001", MessageRole::User,
                             {{"b_000000000001", "one\ntwo", 0}, {"b_000000000002", "x", 0}})};
  std::string text = render_thread_md(thread);
  std::string crlf;
  // Puts a CR before each LF, in the frontmatter and marker lines as well as in the block texts.
  for (char c : text) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  EXPECT_EQ(parsed(crlf), thread);

  // A CR LF inside a block's text comes back as LF.
  thread.messages[0].blocks[0].md = "one\r\ntwo";
  EXPECT_EQ(parsed(render_thread_md(thread)).messages[0].blocks[0].md, "one\ntwo");
}

// 11:30 at +02:00 and 10:30:00.5 at +01:00 are both 09:30 UTC, the second with half a second on
// top. The offset itself is not kept, so writing the thread again gives the Z form.
TEST(ThreadMd, CreatedWithAnOffsetIsHeldInUtc) {
  const Thread back = parsed(
      "---\nid: \"t_000000000001\"\nname: \"Plan\"\ndescription: \"\"\nmodel: \"anthropic:claude\"\n"
      "created: \"2026-03-01T11:30:00+02:00\"\n---\n"
      "\n<!-- rx:msg m_000000000001 user 2026-03-01T10:30:00.5+01:00 -->\n");
  EXPECT_EQ(back.created, MARCH_1_0930);
  EXPECT_NE(render_thread_md(back).find("created: \"2026-03-01T09:30:00Z\"\n"), std::string::npos);
  ASSERT_EQ(back.messages.size(), 1u);
  EXPECT_EQ(back.messages[0].created, (text::Instant{MARCH_1_0930.seconds, 500'000'000}));
}

TEST(ThreadMd, FrontmatterLookupsTakeTheFirstOccurrence) {
  // The created value has a space where the writer puts a T, so each case here also shows that the
  // reader accepts that form.
  const std::string tail =
      "name: \"n\"\ndescription: \"d\"\nmodel: \"m\"\ncreated: \"2026-03-01 09:30:00Z\"\n---\n";
  Thread expected = bare_thread();
  expected.name = "n";
  expected.description = "d";
  expected.model = "m";
  struct Case {
    std::string lines;
    bool named_by_user;
    std::optional<double> cost;
  };
  // A repeated key is settled by its first line, and the later one is not checked for type: the
  // namedByUser of 3 does no harm after false. Unknown keys are allowed, even with a space in the
  // name, as long as their value is JSON.
  const Case cases[] = {
      {"id: \"t_000000000001\"\nid: \"t_000000000002\"\n", false, std::nullopt},
      {"id: \"t_000000000001\"\nnamedByUser: false\nnamedByUser: 3\n", false, std::nullopt},
      {"id: \"t_000000000001\"\nnamedByUser: true\n", true, std::nullopt},
      {"id: \"t_000000000001\"\nextra: [1, {\"a\": null}]\nx y: \"spaced key\"\n", false, std::nullopt},
  };
  for (const auto& c : cases) {
    expected.named_by_user = c.named_by_user;
    EXPECT_EQ(parsed("---\n" + c.lines + tail), expected) << c.lines;
  }
  // A usage without costUsd reads like one with null, and its unknown key is ignored.
  const Thread with_usage = parsed("---\nid: \"t_000000000001\"\nusage: {\"inputTokens\": 3, "
                                   "\"outputTokens\": 4, \"other\": true}\n" + tail);
  EXPECT_EQ(with_usage.usage, (model::TokenUsage{3, 4, std::nullopt}));
}

// Each fault is reported by the first check that meets it, in the reader's fixed order.
TEST(ThreadMd, ReadingFaultsInCheckOrder) {
  const std::string id = "id: \"t_000000000001\"\n";
  const std::string created = "created: \"2026-03-01T09:30:00Z\"\n";
  const std::string names = "name: \"n\"\ndescription: \"d\"\nmodel: \"m\"\n";
  // Complete frontmatter without its --- lines. An id line placed before it wins by first
  // occurrence, so "id: 7" is a fault although a proper id follows.
  const std::string good = id + created + names;
  struct Case {
    std::string text;
    // Columns count within the value, not within the whole line: in id: "t_1" x the value's quoted
    // part takes columns 1 to 5, the space 6, and the stray x is reported at 7.
    std::string error;
  };
  // The case with a NUL byte passes its length of 24, because a string built from the bare literal
  // would end at that byte. Among the marker cases, 256 is one more than the 8-bit depth can hold,
  // ids take no capital letters, and the parts are split by exactly one space. The final case
  // shows that an unescaped marker opening is a fault even inside an open block, which is why the
  // writer escapes such lines.
  const Case cases[] = {
      {"", "missing frontmatter: file must start with a --- line"},
      {"\xef\xbb\xbf---\n" + good + "---\n", "missing frontmatter: file must start with a --- line"},
      {"--- \n" + good + "---\n", "missing frontmatter: file must start with a --- line"},
      {"---\n" + id + "\tno colon \"here\" \\ \r\x01\xc2\xa0\n---\n",
       "bad frontmatter line: \"\\tno colon \\\"here\\\" \\\\ \\r\\u{1}\\u{a0}\""},
      {"---\n" + id + "\n---\n", "bad frontmatter line: \"\""},
      {"---\nid:\"t_000000000001\"\n---\n", "bad frontmatter line: \"id:\\\"t_000000000001\\\"\""},
      {"---\nunused: bare\n" + good + "---\n",
       "bad frontmatter value for unused: expected value at line 1 column 1"},
      {"---\nid: \"t_1\" x\n---\n", "bad frontmatter value for id: trailing characters at line 1 column 7"},
      {std::string("---\nid: \"t_1\"\0 more\n---\n", 24),
       "bad frontmatter value for id: trailing characters at line 1 column 6"},
      {"---\n" + good, "frontmatter is not closed by a --- line"},
      {"---\n" + good + "---x: 1\n", "frontmatter is not closed by a --- line"},
      {"---\n" + created + names + "---\n", "frontmatter is missing string field id"},
      {"---\nid: 7\n" + good + "---\n", "frontmatter is missing string field id"},
      {"---\nid: \"T_000000000001\"\n---\n", "invalid thread id \"T_000000000001\""},
      {"---\nid: \"t_00000000000é\"\n---\n", "invalid thread id \"t_00000000000é\""},
      {"---\n" + id + names + "---\n", "frontmatter is missing string field created"},
      {"---\n" + id + "created: \"2026-02-30T09:30:00Z\"\n" + names + "---\n",
       "bad created timestamp: the day is out of range"},
      {"---\n" + good + "parent: null\n---\n",
       "bad parent anchor: invalid type: unit value, expected struct Anchor at line 1 column 4"},
      {"---\n" + good + "parent: {\"threadId\": \"t\"}\n---\n",
       "bad parent anchor: missing field `blockId` at line 1 column 17"},
      {"---\n" + good + "parent: [\"t\", \"b\"]\nusage: {\"inputTokens\": -1}\n---\n",
       "bad usage: invalid value: integer `-1`, expected u64 at line 1 column 18"},
      {"---\n" + good + "usage: {\"inputTokens\": 1, \"inputTokens\": 2}\n---\n",
       "bad usage: duplicate field `inputTokens` at line 1 column 32"},
      {"---\n" + good + "usage: {\"inputTokens\": 1}\nnamedByUser: \"yes\"\n---\n",
       "bad usage: missing field `outputTokens` at line 1 column 18"},
      {"---\n" + good + "namedByUser: \"true\"\n---\n", "namedByUser must be true or false"},
      {"---\n" + id + created + "namedByUser: null\n---\n", "namedByUser must be true or false"},
      {"---\n" + id + created + "---\n", "frontmatter is missing string field name"},
      {"---\n" + id + created + "name: \"n\"\nmodel: \"m\"\n---\n",
       "frontmatter is missing string field description"},
      {"---\n" + id + created + "name: \"n\"\ndescription: null\n---\n",
       "frontmatter is missing string field description"},
      {"---\n" + id + created + "name: \"n\"\ndescription: \"d\"\n---\n",
       "frontmatter is missing string field model"},
      {"---\n" + good + "---\n\n<!-- rx:b b_000000000001 0 -->\n", "block marker before any message marker"},
      {"---\n" + good + "---\n<!-- rx:msg m_000000000001 user 2026-03-01T09:30:00Z -->\n<!-- rx:b b_000000000001 256 -->\n",
       "malformed marker line: \"<!-- rx:b b_000000000001 256 -->\""},
      {"---\n" + good + "---\n<!-- rx:msg m_000000000001 user 2026-03-01T09:30:00Z -->\n<!-- rx:b b_00000000000A 0 -->\n",
       "malformed marker line: \"<!-- rx:b b_00000000000A 0 -->\""},
      {"---\n" + good + "---\n<!-- rx:msg m_000000000001 user 2026-03-01T09:30:00Z -->\n<!-- rx:b  b_000000000001 0 -->\n",
       "malformed marker line: \"<!-- rx:b  b_000000000001 0 -->\""},
      {"---\n" + good + "---\n<!-- rx:msg m_000000000001 robot 2026-03-01T09:30:00Z -->\n",
       "malformed marker line: \"<!-- rx:msg m_000000000001 robot 2026-03-01T09:30:00Z -->\""},
      {"---\n" + good + "---\n<!-- rx:msg m_000000000001 user 2026-03-01 -->\n",
       "malformed marker line: \"<!-- rx:msg m_000000000001 user 2026-03-01 -->\""},
      {"---\n" + good + "---\n<!-- rx:msg m_000000000001 user 2026-03-01T09:30:00Z -->\n"
       "<!-- rx:b b_000000000001 0 -->\n<!-- rx: typed by hand\n",
       "malformed marker line: \"<!-- rx: typed by hand\""},
  };
  for (const auto& c : cases) {
    const auto thread = parse_thread_md(c.text);
    // Stops at the first case that parses, since error() has no meaning on a result that holds a
    // thread.
    ASSERT_FALSE(thread.has_value()) << c.text;
    EXPECT_EQ(thread.error(), c.error) << c.text;
  }
}

// Text belongs to a block only after that block's marker. Before it, stray lines, headings and
// links are skipped, but a line that begins with ### after the marker is text. Depth 007 reads as
// 7, a message may have no blocks, and a last line without a line feed is kept in full.
TEST(ThreadMd, BodyLinesOutsideBlocksAreIgnored) {
  const Thread back = parsed(
      "---\nid: \"t_000000000001\"\nname: \"Plan\"\ndescription: \"\"\nmodel: \"anthropic:claude\"\n"
      "created: \"2026-03-01T09:30:00Z\"\n---\n"
      "stray line before any message\n"
      "<!-- rx:msg m_000000000001 user 2026-03-01T09:30:00Z -->\n"
      "no heading here: ignored, as no block is open yet\n"
      "📎 [x](../attachments/a/x)\n"
      "<!-- rx:b b_000000000001 007 -->\n"
      "### kept: only the line right after a message marker is its heading\n"
      "<!-- rx:msg m_000000000002 assistant 2026-03-01T09:30:00Z -->\n"
      "<!-- rx:msg m_000000000003 document 2026-03-01T09:30:00Z -->\n"
      "### Document\n"
      "<!-- rx:b b_000000000002 0 -->\n"
      "last line kept at the end of the file");
  ASSERT_EQ(back.messages.size(), 3u);
  ASSERT_EQ(back.messages[0].blocks.size(), 1u);
  EXPECT_EQ(back.messages[0].blocks[0].depth, 7);
  EXPECT_EQ(back.messages[0].blocks[0].md,
            "### kept: only the line right after a message marker is its heading");
  EXPECT_TRUE(back.messages[1].blocks.empty());
  EXPECT_EQ(back.messages[2].blocks[0].md, "last line kept at the end of the file");
}

// A hand-edited file that lost the empty line before a marker keeps the block's last line.
TEST(ThreadMd, OnlyAnEmptyLineBeforeAMarkerIsDropped) {
  // The first block runs straight into the next marker and keeps both lines. The second has an
  // empty line before the message marker, and that line is taken as the separator rather than as
  // text.
  const Thread back = parsed(
      "---\nid: \"t_000000000001\"\nname: \"Plan\"\ndescription: \"\"\nmodel: \"anthropic:claude\"\n"
      "created: \"2026-03-01T09:30:00Z\"\n---\n"
      "<!-- rx:msg m_000000000001 user 2026-03-01T09:30:00Z -->\n"
      "<!-- rx:b b_000000000001 0 -->\n"
      "first\n"
      "edited away the blank line\n"
      "<!-- rx:b b_000000000002 0 -->\n"
      "second\n"
      "\n"
      "<!-- rx:msg m_000000000002 user 2026-03-01T09:30:00Z -->\n");
  ASSERT_EQ(back.messages[0].blocks.size(), 2u);
  EXPECT_EQ(back.messages[0].blocks[0].md, "first\nedited away the blank line");
  EXPECT_EQ(back.messages[0].blocks[1].md, "second");
}

TEST(SaveThread, WritesTheMarkdownAndTheNotes) {
  TempDir dir;
  model::Canvas canvas;
  // Nothing here creates this folder; saving has to make it along with the threads folder inside.
  canvas.path = dir / "Ideas.ramifex";
  Thread thread = bare_thread();
  thread.notes.comments.push_back({"c_000000000001", "b_000000000001", "hm", MARCH_1_0930, {}});
  canvas.threads[thread.id] = thread;

  ASSERT_TRUE(save_thread(canvas, thread.id).has_value());
  // Both files are named after the thread id, and each must equal its serializer's output byte for
  // byte.
  EXPECT_EQ(read_file(canvas.path / "threads" / "t_000000000001.md"), render_thread_md(thread));
  EXPECT_EQ(read_file(canvas.path / "threads" / "t_000000000001.json"),
            serialize_thread_notes(thread.notes));
}

TEST(SaveThread, NotesAloneLeaveTheMarkdownAsItWas) {
  TempDir dir;
  model::Canvas canvas;
  canvas.path = dir / "Ideas.ramifex";
  Thread thread = bare_thread();
  canvas.threads[thread.id] = thread;
  ASSERT_TRUE(save_thread(canvas, thread.id).has_value());
  // Kept as the reference for the rest of the test: neither the successful notes save nor the
  // refused or failed ones may change these bytes.
  const std::string markdown = read_file(canvas.path / "threads" / "t_000000000001.md");

  // A reference into the canvas, so the edits below change what save_thread_notes will see. The
  // new name would show up in the markdown if that file were written again.
  Thread& saved = canvas.threads[thread.id];
  saved.name = "Renamed in memory only";
  saved.notes.comments.push_back({"c_000000000001", "b_000000000001", "hm", MARCH_1_0930, {}});
  ASSERT_TRUE(save_thread_notes(canvas, thread.id).has_value());
  EXPECT_EQ(read_file(canvas.path / "threads" / "t_000000000001.md"), markdown);
  EXPECT_EQ(read_file(canvas.path / "threads" / "t_000000000001.json"), serialize_thread_notes(saved.notes));

  // The form of the id is checked before the lookup: a capital T is reported as invalid, while a
  // well-formed id that the canvas lacks is reported as no such thread.
  auto bad = save_thread_notes(canvas, "T_000000000001");
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(core_error_display(bad.error()), "invalid thread id: T_000000000001");
  auto missing = save_thread_notes(canvas, "t_000000000002");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(core_error_display(missing.error()), "no such thread: t_000000000002");

  // The notes file cannot be replaced: the failure is the write's, and the markdown is untouched.
  std::filesystem::remove(canvas.path / "threads" / "t_000000000001.json");
  // Puts a folder with a file in it at the path of the notes file, so the write has nothing it can
  // replace. The earlier notes file has to be removed first, because a folder cannot be made where
  // a file stands.
  write_file(canvas.path / "threads" / "t_000000000001.json" / "blocker", "x");
  auto failed = save_thread_notes(canvas, thread.id);
  ASSERT_FALSE(failed.has_value());
  EXPECT_TRUE(std::holds_alternative<model::CoreError::Io>(failed.error().value));
  EXPECT_EQ(read_file(canvas.path / "threads" / "t_000000000001.md"), markdown);
}

TEST(SaveThread, RefusesBadIdsAndReportsWriteFailures) {
  TempDir dir;
  model::Canvas canvas;
  canvas.path = dir / "Ideas.ramifex";
  canvas.threads["t_000000000001"] = bare_thread();

  auto bad = save_thread(canvas, "T_000000000001");
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(core_error_display(bad.error()), "invalid thread id: T_000000000001");
  auto missing = save_thread(canvas, "t_000000000002");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(core_error_display(missing.error()), "no such thread: t_000000000002");
  // Both refusals come before any disk work, so not even the canvas folder has been made.
  EXPECT_FALSE(std::filesystem::exists(canvas.path));

  // The markdown file cannot be replaced: the notes file is not written either.
  write_file(canvas.path / "threads" / "t_000000000001.md" / "blocker", "x");
  auto failed = save_thread(canvas, "t_000000000001");
  ASSERT_FALSE(failed.has_value());
  EXPECT_TRUE(std::holds_alternative<model::CoreError::Io>(failed.error().value));
  // The markdown goes first and its failure ends the save, so no notes file appears beside
  // markdown that was not written.
  EXPECT_FALSE(std::filesystem::exists(canvas.path / "threads" / "t_000000000001.json"));

  // A file where the threads folder belongs.
  TempDir other;
  // The canvas keeps its thread and only changes its path, so the id is still valid and known, and
  // the failure can come only from the disk.
  canvas.path = other / "Other.ramifex";
  write_file(canvas.path / "threads", "not a folder");
  auto blocked = save_thread(canvas, "t_000000000001");
  ASSERT_FALSE(blocked.has_value());
  EXPECT_TRUE(std::holds_alternative<model::CoreError::Io>(blocked.error().value));
}

}  // namespace
}  // namespace ramifex::store
