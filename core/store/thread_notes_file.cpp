/*
 * Turns a ThreadNotes value into JSON text and back, with a matching pair of write and read
 * functions for the nested types. Writing runs from write_thread_notes down through write_array
 * and write_map, which call an item writer for each element. Reading parses the text into a tree
 * of nodes, then read_thread_notes hands the parts to readers built by list_of and map_of, and the
 * first failure travels back up as the result. Both directions share the word tables but spell out
 * their keys separately, so a key changed on one side has to change on the other.
 */
#include "core/store/thread_notes_file.hpp"

#include <array>

#include "core/json/anchor.hpp"
#include "core/json/decode.hpp"
#include "core/store/canvas_file.hpp"

namespace ramifex::store {

using json::Node;
using json::Status;
using json::StreamWriter;
using model::Attached;
using model::Comment;
using model::Mark;
using model::MarkState;
using model::MergeItem;
using model::Note;
using model::NoteKind;
using model::ThreadNotes;
using model::Turn;

namespace {

// Writers index these tables with an enum value or a variant index, and readers turn the matched
// index back into the value. The words must therefore keep the order of the enumerators and
// variant alternatives; swapping two would change the meaning of files already written.
constexpr std::array<std::string_view, 2> MARK_STATE_WORDS = {"confirm", "reject"};
constexpr std::array<std::string_view, 4> NOTE_KIND_WORDS = {"comment", "confirm", "reject",
                                                             "withdraw"};
constexpr std::array<std::string_view, 2> ATTACHED_KIND_WORDS = {"file", "block"};
constexpr std::array<std::string_view, 3> TURN_ROLE_WORDS = {"user", "assistant", "context"};

// ---- writing ----

void write_optional_string(StreamWriter& out, const std::optional<std::string>& value) {
  // The caller has already written the key, so an absent value still has to produce something:
  // null.
  if (value) {
    out.string(*value);
  } else {
    out.null();
  }
}

void write_mark_state(StreamWriter& out, const std::optional<MarkState>& state) {
  if (state) {
    out.string(MARK_STATE_WORDS[static_cast<std::size_t>(*state)]);
  } else {
    out.null();
  }
}

// The role is taken from the index of the held alternative, so the tag and the fields after it
// come from the same value.
void write_turn(StreamWriter& out, const Turn& turn) {
  out.begin_object();
  out.key("role");
  out.string(TURN_ROLE_WORDS[turn.value.index()]);
  if (const auto* user = std::get_if<Turn::User>(&turn.value)) {
    out.key("text");
    out.string(user->text);
  } else if (const auto* assistant = std::get_if<Turn::Assistant>(&turn.value)) {
    out.key("text");
    out.string(assistant->text);
  } else {
    // std::get throws for any other alternative, so a fourth kind of turn would need its own
    // branch here as well as a word in the table.
    const auto& context = std::get<Turn::Context>(turn.value);
    out.key("label");
    out.string(context.label);
    out.key("text");
    out.string(context.text);
    // Unlike the text of a note, a missing attachment leaves out its key instead of writing null.
    if (context.attachment) {
      out.key("attachment");
      out.string(*context.attachment);
    }
  }
  out.end_object();
}

void write_note(StreamWriter& out, const Note& note) {
  out.begin_object();
  out.key("kind");
  out.string(NOTE_KIND_WORDS[static_cast<std::size_t>(note.kind)]);
  out.key("blockId");
  out.string(note.block_id);
  out.key("blockText");
  out.string(note.block_text);
  out.key("text");
  write_optional_string(out, note.text);
  out.end_object();
}

// The kind decides which keys follow, and read_attached picks its field list by the same word.
void write_attached(StreamWriter& out, const Attached& item) {
  out.begin_object();
  out.key("kind");
  out.string(ATTACHED_KIND_WORDS[item.value.index()]);
  if (const auto* file = std::get_if<Attached::File>(&item.value)) {
    out.key("id");
    out.string(file->id);
    out.key("name");
    out.string(file->name);
  } else {
    const auto& block = std::get<Attached::Block>(item.value);
    out.key("source");
    json::anchor_to_json(block.source, out);
    out.key("sourceName");
    out.string(block.source_name);
    out.key("md");
    out.string(block.md);
  }
  out.end_object();
}

// Items keep their vector order, and an empty vector still gives an empty array. write_item is
// called with the writer and one item and must write exactly one JSON value.
template <class T, class F>
void write_array(StreamWriter& out, const std::vector<T>& items, F write_item) {
  out.begin_array();
  for (const T& item : items) write_item(out, item);
  out.end_array();
}

// std::map iterates in key order, so equal maps give the same text whatever the order of
// insertion. In deliveries each value is itself a list, which is why write_notes_list exists as a
// function of one whole value.
template <class T, class F>
void write_map(StreamWriter& out, const std::map<std::string, T>& map, F write_value) {
  out.begin_object();
  for (const auto& [key, value] : map) {
    out.key(key);
    write_value(out, value);
  }
  out.end_object();
}

void write_notes_list(StreamWriter& out, const std::vector<Note>& notes) {
  write_array(out, notes, write_note);
}

void write_attached_list(StreamWriter& out, const std::vector<Attached>& items) {
  write_array(out, items, write_attached);
}

void write_comment(StreamWriter& out, const Comment& comment) {
  out.begin_object();
  out.key("id");
  out.string(comment.id);
  out.key("blockId");
  out.string(comment.block_id);
  out.key("text");
  out.string(comment.text);
  out.key("createdAt");
  out.string(text::format_rfc3339(comment.created_at));
  out.key("deliveredIn");
  write_optional_string(out, comment.delivered_in);
  out.end_object();
}

// The two states are independent and either can be null: a mark set to confirm but not yet
// delivered has "confirm" under state and null under delivered.
void write_mark(StreamWriter& out, const Mark& mark) {
  out.begin_object();
  out.key("blockId");
  out.string(mark.block_id);
  out.key("state");
  write_mark_state(out, mark.state);
  out.key("delivered");
  write_mark_state(out, mark.delivered);
  out.end_object();
}

void write_merge(StreamWriter& out, const MergeItem& merge) {
  out.begin_object();
  out.key("id");
  out.string(merge.id);
  out.key("source");
  json::anchor_to_json(merge.source, out);
  out.key("sourceName");
  out.string(merge.source_name);
  out.key("afterMessage");
  write_optional_string(out, merge.after_message);
  out.key("slice");
  write_array(out, merge.slice, write_turn);
  out.key("createdAt");
  out.string(text::format_rfc3339(merge.created_at));
  out.end_object();
}

// ---- reading ----

Status read_mark_state(const Node& node, MarkState& out) {
  // The index refers to the same table write_mark_state uses, so "reject" gives 1 and the cast
  // yields the MarkState with value 1. On failure out keeps its old value.
  auto index = json::read_variant(node, MARK_STATE_WORDS);
  if (!index) return std::unexpected(std::move(index.error()));
  out = static_cast<MarkState>(*index);
  return {};
}

Status read_note_kind(const Node& node, NoteKind& out) {
  auto index = json::read_variant(node, NOTE_KIND_WORDS);
  if (!index) return std::unexpected(std::move(index.error()));
  out = static_cast<NoteKind>(*index);
  return {};
}

// The node is read twice, first for the role alone and then as a record with the fields of that
// role. out is assigned even when the record fails, so a caller must check the status before using
// it.
Status read_turn(const Node& node, Turn& out) {
  auto role = json::read_tag(node, "role", TURN_ROLE_WORDS, "internally tagged enum Turn");
  if (!role) return std::unexpected(std::move(role.error()));
  switch (*role) {
    case 0: {
      Turn::User user;
      auto status = json::read_record(node, "struct variant Turn::User",
                                      {json::required("text", user.text)});
      // read_record fills the local through the field list, so the move has to come after it;
      // moved earlier, the turn would be stored without its text.
      out.value = std::move(user);
      return status;
    }
    case 1: {
      Turn::Assistant assistant;
      auto status = json::read_record(node, "struct variant Turn::Assistant",
                                      {json::required("text", assistant.text)});
      out.value = std::move(assistant);
      return status;
    }
    // Index 2, "context", lands here. A word added to the table without its own case would also be
    // read as a Context.
    default: {
      Turn::Context context;
      auto status = json::read_record(node, "struct variant Turn::Context",
                                      {json::required("label", context.label),
                                       json::required("text", context.text),
                                       json::optional("attachment", context.attachment)});
      out.value = std::move(context);
      return status;
    }
  }
}

Status read_attached(const Node& node, Attached& out) {
  auto kind = json::read_tag(node, "kind", ATTACHED_KIND_WORDS, "internally tagged enum Attached");
  if (!kind) return std::unexpected(std::move(kind.error()));
  if (*kind == 0) {
    Attached::File file;
    auto status = json::read_record(node, "struct variant Attached::File",
                                    {json::required("id", file.id), json::required("name", file.name)});
    out.value = std::move(file);
    return status;
  }
  Attached::Block block;
  auto status = json::read_record(node, "struct variant Attached::Block",
                                  {json::required("source", block.source),
                                   json::required("sourceName", block.source_name),
                                   json::required("md", block.md)});
  out.value = std::move(block);
  return status;
}

// Fields go straight into out, so a failed read can leave the note partly filled; list_of never
// adds such a note to its list.
Status read_note(const Node& node, Note& out) {
  return json::read_record(node, "struct Note",
                           {json::required("kind", out.kind, read_note_kind),
                            json::required("blockId", out.block_id),
                            json::required("blockText", out.block_text),
                            json::optional("text", out.text)});
}

Status read_comment(const Node& node, Comment& out) {
  return json::read_record(node, "struct Comment",
                           {json::required("id", out.id), json::required("blockId", out.block_id),
                            json::required("text", out.text),
                            json::required("createdAt", out.created_at),
                            json::optional("deliveredIn", out.delivered_in)});
}

Status read_mark(const Node& node, Mark& out) {
  return json::read_record(node, "struct Mark",
                           {json::required("blockId", out.block_id),
                            json::optional("state", out.state, read_mark_state),
                            json::optional("delivered", out.delivered, read_mark_state)});
}

// Builds a reader for a whole array from a reader for one element. T must be named, as in
// list_of<Turn>(read_turn), because it cannot be deduced from read_item. The reader is captured by
// copy, so the returned lambda stays valid after this call.
template <class T, class F>
auto list_of(F read_item) {
  return [read_item](const Node& node, std::vector<T>& out) -> Status {
    out.clear();
    return json::read_sequence(node, [&](const Node& element) -> Status {
      T value{};
      // The first bad element ends the read with its own error. Elements before it stay in out,
      // and deserialize_thread_notes drops them with the rest.
      if (auto status = read_item(element, value); !status) return status;
      out.push_back(std::move(value));
      return {};
    });
  };
}

// A keyed map: a message id given twice keeps the later value.
template <class T, class F>
auto map_of(F read_value) {
  return [read_value](const Node& node, std::map<std::string, T>& out) -> Status {
    out.clear();
    return json::read_members(node, [&](const json::Member& member) -> Status {
      T value{};
      // The value is read in full before the insert, so no key ever maps to a half-read value.
      if (auto status = read_value(member.value, value); !status) return status;
      out.insert_or_assign(member.key, std::move(value));
      return {};
    });
  };
}

Status read_merge(const Node& node, MergeItem& out) {
  return json::read_record(node, "struct MergeItem",
                           {json::required("id", out.id), json::required("source", out.source),
                            json::required("sourceName", out.source_name),
                            json::optional("afterMessage", out.after_message),
                            json::required("slice", out.slice, list_of<Turn>(read_turn)),
                            json::required("createdAt", out.created_at)});
}

// The required keys are the ones write_thread_notes writes in every case; the defaulted ones are
// those it leaves out when empty. Making "staged" required would refuse the files of threads with
// nothing staged.
Status read_thread_notes(const Node& node, ThreadNotes& out) {
  // One list reader serves inherited directly and, wrapped in map_of, each value of deliveries, so
  // both places accept the same form of note.
  const auto notes = list_of<Note>(read_note);
  const auto attached_list = list_of<Attached>(read_attached);
  return json::read_record(
      node, "struct ThreadNotes",
      {json::required("comments", out.comments, list_of<Comment>(read_comment)),
       json::required("marks", out.marks, list_of<Mark>(read_mark)),
       json::required("merges", out.merges, list_of<MergeItem>(read_merge)),
       json::required("deliveries", out.deliveries, map_of<std::vector<Note>>(notes)),
       json::required("inherited", out.inherited, notes),
       json::defaulted("staged", out.staged, attached_list),
       json::defaulted("attached", out.attached, map_of<std::vector<Attached>>(attached_list)),
       json::defaulted("documents", out.documents, map_of<Attached>(read_attached))});
}

}  // namespace

void write_thread_notes(StreamWriter& out, const ThreadNotes& notes) {
  out.begin_object();
  out.key("comments");
  write_array(out, notes.comments, write_comment);
  out.key("marks");
  write_array(out, notes.marks, write_mark);
  out.key("merges");
  write_array(out, notes.merges, write_merge);
  out.key("deliveries");
  write_map(out, notes.deliveries, write_notes_list);
  out.key("inherited");
  write_notes_list(out, notes.inherited);
  if (!notes.staged.empty()) {
    out.key("staged");
    write_attached_list(out, notes.staged);
  }
  if (!notes.attached.empty()) {
    out.key("attached");
    write_map(out, notes.attached, write_attached_list);
  }
  if (!notes.documents.empty()) {
    out.key("documents");
    write_map(out, notes.documents, write_attached);
  }
  out.end_object();
}

std::string serialize_thread_notes(const ThreadNotes& notes) {
  return pretty_file_text([&notes](StreamWriter& out) { write_thread_notes(out, notes); });
}

// Two stages can refuse the text: the parser when it is not JSON, and read_thread_notes when the
// JSON has the wrong shape.
std::expected<ThreadNotes, json::Error> deserialize_thread_notes(std::string_view text) {
  auto node = json::parse(text);
  if (!node) return std::unexpected(std::move(node.error()));
  ThreadNotes notes;
  // notes may be partly filled at this point; returning the error in its place gives the caller
  // either the whole set or none of it.
  if (auto status = read_thread_notes(*node, notes); !status) {
    return std::unexpected(std::move(status.error()));
  }
  return notes;
}

}  // namespace ramifex::store
