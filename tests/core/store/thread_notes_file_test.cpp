/*
 * Pins the JSON text of a thread's notes in both directions: what the writer produces byte for
 * byte, which looser spellings the reader accepts, and the exact message and position of the
 * refusals listed. The two constants are the reference output, each checked for reading as well as
 * writing. The lenient table reads loosely written text and compares what is written afterwards,
 * while the refusal table ends at the reader's error. The last test skips the string form and
 * drives a compact stream writer directly. A change of key order, indentation or error wording
 * therefore shows up here.
 */
#include "core/store/thread_notes_file.hpp"

#include <gtest/gtest.h>

namespace ramifex::store {
namespace {

using model::Attached;
using model::MarkState;
using model::NoteKind;
using model::ThreadNotes;
using model::Turn;

// These five members are written even when they hold nothing. The lists appear as [] and the map
// as {}, each on one line, and the text ends with a newline that belongs to the expected bytes.
constexpr std::string_view EMPTY_NOTES =
    "{\n"
    "  \"comments\": [],\n"
    "  \"marks\": [],\n"
    "  \"merges\": [],\n"
    "  \"deliveries\": {},\n"
    "  \"inherited\": []\n"
    "}\n";

// Every record and every variant, as the writer writes them.
constexpr std::string_view FULL_NOTES = R"({
  "comments": [
    {
      "id": "c_000000000001",
      "blockId": "b_000000000001",
      "text": "Is this \"right\"?\nSecond line \u0001 tab\t",
      "createdAt": "2026-03-01T09:30:00.250Z",
      "deliveredIn": "m_000000000002"
    },
    {
      "id": "c_000000000002",
      "blockId": "b_000000000002",
      "text": "später 🙂",
      "createdAt": "2026-03-01T09:30:00Z",
      "deliveredIn": null
    }
  ],
  "marks": [
    {
      "blockId": "b_000000000001",
      "state": "confirm",
      "delivered": null
    },
    {
      "blockId": "b_000000000002",
      "state": null,
      "delivered": "reject"
    },
    {
      "blockId": "b_000000000003",
      "state": null,
      "delivered": null
    }
  ],
  "merges": [
    {
      "id": "g_000000000001",
      "source": {
        "threadId": "t_000000000009",
        "blockId": "b_000000000009"
      },
      "sourceName": "Other thread",
      "afterMessage": null,
      "slice": [
        {
          "role": "user",
          "text": "question"
        },
        {
          "role": "assistant",
          "text": "answer"
        },
        {
          "role": "context",
          "label": "Attached file",
          "text": "body"
        },
        {
          "role": "context",
          "label": "Document",
          "text": "doc",
          "attachment": "a-0123456789abcdef"
        }
      ],
      "createdAt": "2026-03-01T09:30:00.000125Z"
    }
  ],
  "deliveries": {
    "m_000000000002": [
      {
        "kind": "comment",
        "blockId": "b_000000000001",
        "blockText": "- item",
        "text": "Is this right?"
      },
      {
        "kind": "confirm",
        "blockId": "b_000000000001",
        "blockText": "- item",
        "text": null
      }
    ],
    "m_000000000004": [
      {
        "kind": "withdraw",
        "blockId": "b_000000000002",
        "blockText": "x",
        "text": null
      }
    ]
  },
  "inherited": [
    {
      "kind": "reject",
      "blockId": "b_000000000005",
      "blockText": "y",
      "text": null
    }
  ],
  "staged": [
    {
      "kind": "file",
      "id": "a-0123456789abcdef",
      "name": "notes (1).pdf"
    },
    {
      "kind": "block",
      "source": {
        "threadId": "t_000000000009",
        "blockId": "b_000000000009"
      },
      "sourceName": "Other thread",
      "md": "a block"
    }
  ],
  "attached": {
    "m_000000000002": [
      {
        "kind": "file",
        "id": "a-00000000000000aa",
        "name": "a.txt"
      }
    ]
  },
  "documents": {
    "m_000000000001": {
      "kind": "file",
      "id": "a-00000000000000bb",
      "name": "report.docx"
    }
  }
}
)";

// Staged, attached and documents are also empty here and must not appear in the output. Reading
// the same text back has to give a default object, so an absent optional member and an empty one
// are the same value in memory.
TEST(ThreadNotesFile, EmptyNotesAreTheFiveMembers) {
  EXPECT_EQ(serialize_thread_notes({}), EMPTY_NOTES);
  const auto read = deserialize_thread_notes(EMPTY_NOTES);
  ASSERT_TRUE(read.has_value()) << read.error().text();
  EXPECT_EQ(*read, ThreadNotes{});
}

// Comparing bytes after a read and a write shows that nothing in the text was lost, reordered or
// reformatted. It can't show that a value landed in the right member, since a reader and writer
// with the same mix-up would still agree, so the checks further down look at single fields.
TEST(ThreadNotesFile, EveryRecordRoundTripsByteForByte) {
  const auto read = deserialize_thread_notes(FULL_NOTES);
  ASSERT_TRUE(read.has_value()) << read.error().text();
  EXPECT_EQ(serialize_thread_notes(*read), FULL_NOTES);

  // The reference is taken only after the assertion above has stopped the test on a failed read,
  // because there would be no value to refer to.
  const ThreadNotes& notes = *read;
  ASSERT_EQ(notes.comments.size(), 2u);
  // The constant is a raw literal, so its backslash sequences are JSON escapes for the reader to
  // decode. The result holds real quotes, a real newline, the single byte 0x01 and a real tab. The
  // space after \x01 ends the C++ hex escape.
  EXPECT_EQ(notes.comments[0].text, "Is this \"right\"?\nSecond line \x01 tab\t");
  // The fraction .250 is scaled to nanoseconds: 250 thousandths of a second are 250'000'000. The
  // second comment has no fraction and must be written back without one.
  EXPECT_EQ(notes.comments[0].created_at.nanos, 250'000'000u);
  EXPECT_EQ(notes.comments[1].delivered_in, std::nullopt);
  // A mark's state and its delivered value are independent. The first mark has confirm with a null
  // delivered, the second a null state with reject, and the third has null for both and still
  // survives the round trip.
  EXPECT_EQ(notes.marks[0].state, MarkState::Confirm);
  EXPECT_EQ(notes.marks[1].delivered, MarkState::Reject);
  // The size is asserted before the slice is indexed, since reading element 3 of a shorter vector
  // would be undefined behaviour.
  ASSERT_EQ(notes.merges[0].slice.size(), 4u);
  // std::get throws if the turn was read as another alternative, so this line also checks that the
  // role "context" selected the right type. Of the two context turns only this last one has an
  // attachment, and the other is written without that key rather than with null.
  const auto& context = std::get<Turn::Context>(notes.merges[0].slice[3].value);
  EXPECT_EQ(context.attachment, "a-0123456789abcdef");
  EXPECT_EQ(notes.deliveries.at("m_000000000002")[1].kind, NoteKind::Confirm);
  EXPECT_EQ(notes.inherited[0].kind, NoteKind::Reject);
  EXPECT_EQ(std::get<Attached::Block>(notes.staged[1].value).md, "a block");
  EXPECT_EQ(std::get<Attached::File>(notes.documents.at("m_000000000001").value).name,
            "report.docx");
}

// Readings that are accepted, and what they are written back as.
TEST(ThreadNotesFile, LenientReadingsAreWrittenInTheWritersForm) {
  // The name only labels a failure. The text is what is read, and written is the full expected
  // output, including its final newline.
  struct Case {
    const char* name;
    std::string_view text;
    std::string_view written;
  };
  // Several rules meet in the last case. A source given as an array is taken by position, thread
  // first and block second. The time 11:30 at +02:00 is stored as UTC and comes back as 09:30Z. A
  // mark with only a blockId gets null for both states, and these nulls are written, whereas a
  // null attachment is left out. The repeated documents key m_1 changes from a file to a block, so
  // the later entry replaces the earlier one whole instead of merging with it.
  const Case cases[] = {
      {"empty staged and attached are left out",
       R"({"comments":[],"marks":[],"merges":[],"deliveries":{},"inherited":[],"staged":[],"attached":{},"documents":{}})",
       EMPTY_NOTES},
      {"unknown keys anywhere are dropped",
       R"({"x":{"deep":[1,2,{"y":null}]},"comments":[{"id":"c","blockId":"b","text":"t","createdAt":"2026-03-01T09:30:00Z","extra":true}],"marks":[],"merges":[],"deliveries":{},"inherited":[]})",
       R"({
  "comments": [
    {
      "id": "c",
      "blockId": "b",
      "text": "t",
      "createdAt": "2026-03-01T09:30:00Z",
      "deliveredIn": null
    }
  ],
  "marks": [],
  "merges": [],
  "deliveries": {},
  "inherited": []
}
)"},
      {"keys in any order, a tag after the other keys, a null attachment, a later map key wins",
       R"({"inherited":[],"deliveries":{},"merges":[{"slice":[{"text":"t","label":"l","attachment":null,"role":"context"}],"createdAt":"2026-03-01T11:30:00+02:00","afterMessage":"m_1","sourceName":"n","source":["t_1","b_1"],"id":"g"}],"marks":[{"blockId":"b"}],"comments":[],"documents":{"m_1":{"name":"old","id":"a","kind":"file"},"m_1":{"md":"new","sourceName":"s","source":{"blockId":"b","threadId":"t"},"kind":"block"}}})",
       R"({
  "comments": [],
  "marks": [
    {
      "blockId": "b",
      "state": null,
      "delivered": null
    }
  ],
  "merges": [
    {
      "id": "g",
      "source": {
        "threadId": "t_1",
        "blockId": "b_1"
      },
      "sourceName": "n",
      "afterMessage": "m_1",
      "slice": [
        {
          "role": "context",
          "label": "l",
          "text": "t"
        }
      ],
      "createdAt": "2026-03-01T09:30:00Z"
    }
  ],
  "deliveries": {},
  "inherited": [],
  "documents": {
    "m_1": {
      "kind": "block",
      "source": {
        "threadId": "t",
        "blockId": "b"
      },
      "sourceName": "s",
      "md": "new"
    }
  }
}
)"},
  };
  for (const auto& c : cases) {
    const auto read = deserialize_thread_notes(c.text);
    // A failed read ends the whole test here, so the cases after it don't run; the name in the
    // message tells which one it was.
    ASSERT_TRUE(read.has_value()) << c.name << ": " << read.error().text();
    EXPECT_EQ(serialize_thread_notes(*read), c.written) << c.name;
  }
}

// The messages are compared whole, so both the wording and the position are part of what callers
// can rely on.
TEST(ThreadNotesFile, RefusalsNameWhatIsWrongAndWhere) {
  struct Case {
    std::string_view text;
    std::string_view error;
  };
  // Columns count from 1 and name the last character read when the problem is noticed. A repeated
  // key is reported at its closing quote: in the second "comments" key that is column 25. A
  // missing field is noticed only at the object's closing brace, which is column 2 for {}. When
  // several fields are missing, the first in the reader's order is named, so marks is reported
  // although inherited is absent too. The optional members may be left out, but null in their
  // place is refused.
  const Case cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"{\"comments\":[],\"marks\":[],\"merges\":[],\"deliveries\":{},\"inherited\":[]} x",
       "trailing characters at line 1 column 71"},
      {"[]", "invalid length 0, expected struct ThreadNotes with 8 elements at line 1 column 2"},
      {"\"notes\"", "invalid type: string \"notes\", expected struct ThreadNotes at line 1 column 7"},
      {"{}", "missing field `comments` at line 1 column 2"},
      {"{\"comments\":[],\"merges\":[],\"deliveries\":{}}", "missing field `marks` at line 1 column 43"},
      {"{\"comments\":[],\"marks\":[],\"merges\":[],\"deliveries\":{},\"inherited\":[],\"staged\":null}",
       "invalid type: unit value, expected a sequence at line 1 column 82"},
      {"{\"comments\":[],\"marks\":[],\"merges\":[],\"deliveries\":{},\"inherited\":[],\"attached\":null}",
       "invalid type: unit value, expected a map at line 1 column 84"},
      {"{\"comments\":[],\"marks\":[],\"merges\":[],\"deliveries\":{},\"inherited\":[],\"documents\":null}",
       "invalid type: unit value, expected a map at line 1 column 85"},
      {"{\"comments\":null}", "invalid type: unit value, expected a sequence at line 1 column 16"},
      {"{\"comments\":[],\"comments\":[]}", "duplicate field `comments` at line 1 column 25"},
      {"{\"comments\":[{\"id\":\"c\",\"blockId\":\"b\",\"text\":\"a\",\"text\":\"b\"}]}",
       "duplicate field `text` at line 1 column 54"},
      {"{\"comments\":[{\"id\":\"c\",\"blockId\":\"b\",\"text\":\"a\",\"createdAt\":\"yesterday\"}]}",
       "the year does not read at line 1 column 71"},
      {"{\"comments\":[],\"marks\":[],\"merges\":[],\"deliveries\":{},\"inherited\":[{\"kind\":\"Comment\",\"blockId\":\"b\",\"blockText\":\"x\"}]}",
       "unknown variant `Comment`, expected one of `comment`, `confirm`, `reject`, `withdraw` at line 1 column 84"},
      {"{\"comments\":[],\"marks\":[{\"blockId\":\"b\",\"state\":\"yes\"}]}",
       "unknown variant `yes`, expected `confirm` or `reject` at line 1 column 52"},
      {"{\"comments\":[],\"marks\":[],\"merges\":[],\"deliveries\":{},\"inherited\":[],\"staged\":[{\"kind\":\"link\",\"id\":\"a\"}]}",
       "unknown variant `link`, expected `file` or `block` at line 1 column 93"},
      {"{\"comments\":[],\"marks\":[],\"merges\":[],\"deliveries\":{},\"inherited\":[],\"staged\":[{\"id\":\"a\",\"name\":\"n\"}]}",
       "missing field `kind` at line 1 column 100"},
      {"{\"comments\":[],\"marks\":[],\"merges\":[],\"deliveries\":{},\"inherited\":[],\"staged\":[{\"kind\":\"file\",\"kind\":\"file\"}]}",
       "duplicate field `kind` at line 1 column 100"},
      {"{\"comments\":[],\"marks\":[],\"merges\":[],\"deliveries\":{},\"inherited\":[],\"staged\":[{\"kind\":7}]}",
       "invalid type: integer `7`, expected variant identifier at line 1 column 88"},
      {"{\"comments\":[],\"marks\":[],\"merges\":[],\"deliveries\":{},\"inherited\":[],\"staged\":[{\"kind\":\"file\",\"id\":\"a\"}]}",
       "missing field `name` at line 1 column 103"},
      {"{\"comments\":[],\"marks\":[],\"merges\":[{\"id\":\"g\",\"source\":{\"threadId\":\"t\",\"blockId\":\"b\"},\"sourceName\":\"n\",\"slice\":[{\"text\":\"t\"}]}]}",
       "missing field `role` at line 1 column 124"},
      {"{\"comments\":[],\"marks\":[],\"merges\":[],\"deliveries\":{\"m\":[{\"kind\":\"comment\",\"blockId\":1}]}}",
       "invalid type: integer `1`, expected a string at line 1 column 86"},
  };
  for (const auto& c : cases) {
    const auto read = deserialize_thread_notes(c.text);
    // Stops before error() is called on a result that holds a value.
    ASSERT_FALSE(read.has_value()) << c.text;
    EXPECT_EQ(read.error().text(), c.error) << c.text;
  }
}

// The same member order and the same omission of empty optional members apply as in the indented
// form, but there is no white space and no newline at the end.
TEST(ThreadNotesFile, CompactFormForThePage) {
  ThreadNotes notes;
  // The values are positional: block, state, delivered. A null state beside a delivered confirm
  // shows that the two aren't swapped on the way out.
  notes.marks.push_back({"b_1", std::nullopt, MarkState::Confirm});
  std::string text;
  // The writer puts its output into text, which must therefore be declared first and outlive it.
  json::StreamWriter out(text, json::StreamWriter::Style::Compact);
  write_thread_notes(out, notes);
  EXPECT_EQ(text,
            R"({"comments":[],"marks":[{"blockId":"b_1","state":null,"delivered":"confirm"}],"merges":[],"deliveries":{},"inherited":[]})");
}

}  // namespace
}  // namespace ramifex::store
