// Argument decoding of every command, through the command table: the sentences the page shows
// for each kind of mismatch, the chosen texts of the records, and the order of visits.
#include "app/commands/arguments.hpp"

#include <gtest/gtest.h>

#include "app/commands/command_table.hpp"

namespace ramifex::app::commands {
namespace {

// One call and its expected result. The views point into string literals, so the table owns no
// text, and `args` must be valid JSON because the test parses it before decoding.
struct DecodeCase {
  std::string_view command;
  std::string_view args;  // JSON text
  std::string_view answer;  // "ok", or the whole sentence
};

// Takes the same two steps for each case: look up the command, then decode against its
// declaration. Success and failure both become text, so one comparison covers them. With `bytes`
// set, the call counts as one that carried a raw payload instead of JSON.
std::string decode(std::string_view command, const nlohmann::json& args, bool bytes = false) {
  const CommandSpec* spec = find_command(command);
  // No row of the table expects this text, so a misspelled command name fails its row instead of
  // passing unnoticed.
  if (spec == nullptr) return "no such command";
  auto decoded = decode_arguments(*spec, args, bytes);
  return decoded ? "ok" : decoded.error();
}

// Arguments are visited in declared order and the first failure ends the decoding, so
// `thread_compare` with just a bad `models` reports the missing `anchor`. Within a record given as
// an object, the values present are read first, in the sorted key order of nlohmann::json:
// {"y":true,"h":"bad"} reports `h`, not `y` and not the absent `x`. Fields still missing after
// that are named in declared order, so {"x":1,"w":3} reports `y` before `h`. The expected
// sentences depend on this order, so a change to the visiting order changes them.
const DecodeCase kCases[] = {
    // Missing keys, named in declared order; non-object arguments.
    {"message_send", "{}", "invalid args `threadId` for command `message_send`: command message_send missing required key threadId"},
    {"message_send", R"({"text":"x"})", "invalid args `threadId` for command `message_send`: command message_send missing required key threadId"},
    {"canvas_open", "{}", "invalid args `path` for command `canvas_open`: command canvas_open missing required key path"},
    {"canvas_open", "[]", "invalid args `path` for command `canvas_open`: command canvas_open missing required key path"},
    {"canvas_open", "\"x\"", "invalid args `path` for command `canvas_open`: command canvas_open missing required key path"},
    {"thread_compare", R"({"models":5})", "invalid args `anchor` for command `thread_compare`: command thread_compare missing required key anchor"},
    {"attachments_import", R"({"target":{"kind":"rail"}})", "invalid args `paths` for command `attachments_import`: command attachments_import missing required key paths"},
    // Optional arguments: absent, null, or no object at all.
    {"thread_add_root", "{}", "ok"},
    {"thread_add_root", R"({"frame":null})", "ok"},
    {"thread_add_root", "[]", "ok"},
    {"title_model_set", "{}", "ok"},
    {"title_model_set", R"({"titleModel":5})", "invalid args `titleModel` for command `title_model_set`: invalid type: integer `5`, expected a string"},
    {"update_restart", R"({"drafts":{}})", "ok"},
    {"update_restart", R"({"drafts":{},"commenting":null})", "ok"},
    {"update_restart", R"({"drafts":{"composer:t":1}})", "invalid args `drafts` for command `update_restart`: invalid type: integer `1`, expected a string"},
    {"update_restart", R"({"drafts":[]})", "invalid args `drafts` for command `update_restart`: invalid type: sequence, expected a map"},
    {"update_restart", R"({"drafts":{},"commenting":["t"]})", "invalid args `commenting` for command `update_restart`: invalid length 1, expected struct Anchor with 2 elements"},
    // Unread keys change nothing; "state" is never read.
    {"canvas_open", R"({"path":"/x","state":1,"extra":[1]})", "ok"},
    {"providers_status", R"({"anything":1})", "ok"},
    // Each value as the reader describes it.
    {"thread_set_collapsed", R"({"threadId":"t","collapsed":"a\"b\n"})", R"(invalid args `collapsed` for command `thread_set_collapsed`: invalid type: string "a\"b\n", expected a boolean)"},
    {"thread_set_collapsed", R"({"threadId":"t","collapsed":"\u001b\t\u0000"})", R"(invalid args `collapsed` for command `thread_set_collapsed`: invalid type: string "\u{1b}\t\0", expected a boolean)"},
    {"thread_set_collapsed", R"({"threadId":"t","collapsed":5})", "invalid args `collapsed` for command `thread_set_collapsed`: invalid type: integer `5`, expected a boolean"},
    {"thread_set_collapsed", R"({"threadId":"t","collapsed":-5})", "invalid args `collapsed` for command `thread_set_collapsed`: invalid type: integer `-5`, expected a boolean"},
    {"thread_set_collapsed", R"({"threadId":"t","collapsed":12.0})", "invalid args `collapsed` for command `thread_set_collapsed`: invalid type: floating point `12.0`, expected a boolean"},
    {"thread_set_collapsed", R"({"threadId":"t","collapsed":null})", "invalid args `collapsed` for command `thread_set_collapsed`: invalid type: unit value, expected a boolean"},
    {"thread_set_collapsed", R"({"threadId":"t","collapsed":[]})", "invalid args `collapsed` for command `thread_set_collapsed`: invalid type: sequence, expected a boolean"},
    {"thread_set_collapsed", R"({"threadId":"t","collapsed":{}})", "invalid args `collapsed` for command `thread_set_collapsed`: invalid type: map, expected a boolean"},
    {"map_open_set", R"({"open":"yes"})", "invalid args `open` for command `map_open_set`: invalid type: string \"yes\", expected a boolean"},
    {"turn_retry", R"({"threadId":true})", "invalid args `threadId` for command `turn_retry`: invalid type: boolean `true`, expected a string"},
    {"thread_compare", R"({"anchor":["t","b"],"models":"m"})", "invalid args `models` for command `thread_compare`: invalid type: string \"m\", expected a sequence"},
    // Unsigned integers.
    {"attachment_unstage", R"({"threadId":"t","index":3})", "ok"},
    {"attachment_unstage", R"({"threadId":"t","index":-1})", "invalid args `index` for command `attachment_unstage`: invalid value: integer `-1`, expected usize"},
    {"attachment_unstage", R"({"threadId":"t","index":1.5})", "invalid args `index` for command `attachment_unstage`: invalid type: floating point `1.5`, expected usize"},
    // Frames.
    {"thread_add_root", R"({"frame":{"x":10,"y":20,"w":300,"h":200}})", "ok"},
    {"thread_add_root", R"({"frame":[10,20,300,200]})", "ok"},
    {"thread_add_root", R"({"frame":{"x":0,"y":0,"w":2147483647,"h":1}})", "ok"},
    {"thread_add_root", R"({"frame":{"x":0,"y":0,"w":2147483648,"h":1}})", "invalid args `frame` for command `thread_add_root`: invalid value: integer `2147483648`, expected i32"},
    {"thread_add_root", R"({"frame":{"x":-2147483649,"y":0,"w":1,"h":1}})", "invalid args `frame` for command `thread_add_root`: invalid value: integer `-2147483649`, expected i32"},
    {"thread_add_root", R"({"frame":{"x":12.0,"y":0,"w":1,"h":1}})", "invalid args `frame` for command `thread_add_root`: invalid type: floating point `12.0`, expected i32"},
    {"thread_add_root", R"({"frame":{"x":1e22,"y":0,"w":1,"h":1}})", "invalid args `frame` for command `thread_add_root`: invalid type: floating point `10000000000000000000000.0`, expected i32"},
    {"thread_add_root", R"({"frame":{"x":1e-7,"y":0,"w":1,"h":1}})", "invalid args `frame` for command `thread_add_root`: invalid type: floating point `0.0000001`, expected i32"},
    {"thread_add_root", R"({"frame":{"x":"1","y":0,"w":1,"h":1}})", "invalid args `frame` for command `thread_add_root`: invalid type: string \"1\", expected i32"},
    {"thread_add_root", R"({"frame":{"x":1,"w":3}})", "invalid args `frame` for command `thread_add_root`: missing field `y`"},
    {"thread_add_root", R"({"frame":{"y":true,"h":"bad"}})", "invalid args `frame` for command `thread_add_root`: invalid type: string \"bad\", expected i32"},
    {"thread_add_root", R"({"frame":[1,2,3]})", "invalid args `frame` for command `thread_add_root`: invalid length 3, expected struct Frame with 4 elements"},
    {"thread_add_root", R"({"frame":[1,2,3,4,5]})", "invalid args `frame` for command `thread_add_root`: invalid length 5, expected fewer elements in array"},
    {"thread_add_root", R"({"frame":"a"})", "invalid args `frame` for command `thread_add_root`: invalid type: string \"a\", expected struct Frame"},
    {"thread_branch", R"({"anchor":["t","b"],"model":"m","frame":null})", "ok"},
    {"thread_compare", R"({"anchor":["t","b"],"models":["m"],"prompt":"p","frames":[[1,2,3,4,5]]})", "invalid args `frames` for command `thread_compare`: invalid length 5, expected fewer elements in array"},
    // Thread frames.
    {"thread_set_frames", R"({"frames":[{"threadId":"t","frame":[1,2,3,4]},["u",{"x":1,"y":2,"w":3,"h":4}]]})", "ok"},
    {"thread_set_frames", R"({"frames":[{"threadId":"t","frame":[1,2,3,4,5]}]})", "invalid args `frames` for command `thread_set_frames`: invalid length 5, expected fewer elements in array"},
    {"thread_set_frames", R"({"frames":[["t"]]})", "invalid args `frames` for command `thread_set_frames`: invalid length 1, expected struct ThreadFrame with 2 elements"},
    {"thread_set_frames", R"({"frames":[["t",[1,2,3,4],3]]})", "invalid args `frames` for command `thread_set_frames`: invalid length 3, expected fewer elements in array"},
    {"thread_set_frames", R"({"frames":[{}]})", "invalid args `frames` for command `thread_set_frames`: missing field `threadId`"},
    {"thread_set_frames", R"({"frames":[{"threadId":"t"}]})", "invalid args `frames` for command `thread_set_frames`: missing field `frame`"},
    {"thread_set_frames", R"({"frames":[5]})", "invalid args `frames` for command `thread_set_frames`: invalid type: integer `5`, expected struct ThreadFrame"},
    {"thread_set_frames", R"({"frames":{}})", "invalid args `frames` for command `thread_set_frames`: invalid type: map, expected a sequence"},
    // Anchors.
    {"comment_add", R"({"anchor":{"threadId":"t","blockId":"b"},"text":"x"})", "ok"},
    {"comment_add", R"({"anchor":["t"],"text":"x"})", "invalid args `anchor` for command `comment_add`: invalid length 1, expected struct Anchor with 2 elements"},
    {"comment_add", R"({"anchor":["t","b","c"],"text":"x"})", "invalid args `anchor` for command `comment_add`: invalid length 3, expected fewer elements in array"},
    {"comment_add", R"({"anchor":{},"text":"x"})", "invalid args `anchor` for command `comment_add`: missing field `threadId`"},
    {"comment_add", R"({"anchor":{"threadId":"t"},"text":"x"})", "invalid args `anchor` for command `comment_add`: missing field `blockId`"},
    {"comment_add", R"({"anchor":5,"text":"x"})", "invalid args `anchor` for command `comment_add`: invalid type: integer `5`, expected struct Anchor"},
    {"comment_add", R"({"anchor":{"threadId":1,"blockId":"b"}})", "invalid args `anchor` for command `comment_add`: invalid type: integer `1`, expected a string"},
    {"merge", R"({"source":[1,"b"],"targetThreadId":"t"})", "invalid args `source` for command `merge`: invalid type: integer `1`, expected a string"},
    {"merge", R"({"targetThreadId":"t"})", "invalid args `source` for command `merge`: command merge missing required key source"},
    // Drop targets and modes.
    {"attachments_import", R"({"paths":[],"target":{"kind":"rail","threadId":"t_x"}})", "ok"},
    {"attachments_import", R"({"paths":[],"target":{"kind":"newThread","mode":{"workFromText":null}}})", "ok"},
    {"attachments_import", R"({"paths":[],"target":{"kind":"newThread","mode":{"context":{}},"frame":null}})", "ok"},
    {"attachments_import", R"({"paths":[],"target":["newThread",[1,2,3,4],"context"]})", "ok"},
    {"attachments_import", R"({"paths":[],"target":["thread","t"]})", "ok"},
    {"attachments_import", R"({"paths":[],"target":{"kind":"Rail"}})", "invalid args `target` for command `attachments_import`: unknown variant `Rail`, expected one of `rail`, `thread`, `newThread`"},
    {"attachments_import", R"({"paths":[],"target":{}})", "invalid args `target` for command `attachments_import`: missing field `kind`"},
    {"attachments_import", R"({"paths":[],"target":[]})", "invalid args `target` for command `attachments_import`: missing field `kind`"},
    {"attachments_import", R"({"paths":[],"target":5})", "invalid args `target` for command `attachments_import`: invalid type: integer `5`, expected internally tagged enum DropTarget"},
    {"attachments_import", R"({"paths":[],"target":{"kind":"thread"}})", "invalid args `target` for command `attachments_import`: missing field `threadId`"},
    {"attachments_import", R"({"paths":[],"target":["thread"]})", "invalid args `target` for command `attachments_import`: invalid length 0, expected struct variant DropTarget::Thread with 1 element"},
    {"attachments_import", R"({"paths":[],"target":["newThread"]})", "invalid args `target` for command `attachments_import`: invalid length 0, expected struct variant DropTarget::NewThread with 2 elements"},
    {"attachments_import", R"({"paths":[],"target":{"kind":"newThread"}})", "invalid args `target` for command `attachments_import`: missing field `mode`"},
    {"attachments_import", R"({"paths":[],"target":{"kind":"newThread","mode":"context","frame":[1,2,3,4,5]}})", "invalid args `target` for command `attachments_import`: invalid length 5, expected 4 elements in sequence"},
    {"attachments_import", R"({"paths":[],"target":{"kind":"newThread","mode":"context","frame":[1,2,3]}})", "invalid args `target` for command `attachments_import`: invalid length 3, expected struct Frame with 4 elements"},
    {"artifact_use", R"({"itemId":"i","target":{"kind":"newThread","mode":"x"}})", "invalid args `target` for command `artifact_use`: unknown variant `x`, expected `context` or `workFromText`"},
    {"artifact_use", R"({"itemId":"i","target":{"kind":"newThread","mode":{"context":null,"workFromText":null}}})", "invalid args `target` for command `artifact_use`: invalid value: map, expected map with a single key"},
    {"artifact_use", R"({"itemId":"i","target":{"kind":"newThread","mode":{}}})", "invalid args `target` for command `artifact_use`: invalid value: map, expected map with a single key"},
    {"artifact_use", R"({"itemId":"i","target":{"kind":"newThread","mode":5}})", "invalid args `target` for command `artifact_use`: invalid type: integer `5`, expected string or map"},
    {"artifact_use", R"({"itemId":"i","target":{"kind":"newThread","mode":{"context":1}}})", "invalid args `target` for command `artifact_use`: invalid type: integer `1`, expected unit"},
    // The one-word choices and the camera.
    {"mark_toggle", R"({"anchor":["t","b"],"kind":"confirm"})", "ok"},
    {"mark_toggle", R"({"anchor":["t","b"],"kind":{"reject":null}})", "ok"},
    {"mark_toggle", R"({"anchor":["t","b"],"kind":"maybe"})", "invalid args `kind` for command `mark_toggle`: unknown variant `maybe`, expected `confirm` or `reject`"},
    {"theme_set", R"({"theme":{"dark":{}}})", "ok"},
    {"theme_set", R"({"theme":"blue"})", "invalid args `theme` for command `theme_set`: unknown variant `blue`, expected one of `auto`, `light`, `dark`"},
    {"theme_set", R"({"theme":null})", "invalid args `theme` for command `theme_set`: invalid type: unit value, expected string or map"},
    {"viewport_set", R"({"viewport":{"x":1,"y":2.5,"zoom":1}})", "ok"},
    {"viewport_set", R"({"viewport":[1,2,0.5]})", "ok"},
    {"viewport_set", R"({"viewport":{"x":1,"y":2}})", "invalid args `viewport` for command `viewport_set`: missing field `zoom`"},
    {"viewport_set", R"({"viewport":[1,2]})", "invalid args `viewport` for command `viewport_set`: invalid length 2, expected struct Viewport with 3 elements"},
    {"viewport_set", R"({"viewport":{"x":"a","y":2,"zoom":1}})", "invalid args `viewport` for command `viewport_set`: invalid type: string \"a\", expected f64"},
    {"viewport_set", R"({"viewport":true})", "invalid args `viewport` for command `viewport_set`: invalid type: boolean `true`, expected struct Viewport"},
};

// The sentences keep several near cases apart. A missing required key is named as missing, while a
// null in its place is a `unit value` of the wrong type. Arguments that are an array or a string
// count as having no keys, so `[]` fails `canvas_open` but suits `thread_add_root`, whose argument
// is optional. A number of the right kind but outside the range is an invalid value, while another
// kind is an invalid type: for an index, -1 is the first and 1.5 the second.
TEST(ArgumentsTest, DecodesOrRefusesEachCaseWithItsSentence) {
  for (const DecodeCase& c : kCases) {
    // The command and its arguments are printed on failure, since the rows have no names of their
    // own.
    EXPECT_EQ(decode(c.command, nlohmann::json::parse(c.args)), c.answer) << c.command << " " << c.args;
  }
}

// A bytes payload has no keys to look up, so the first argument visited fails with its own
// sentence and later ones are not reached.
TEST(ArgumentsTest, RawBytesFailTheFirstArgumentOnly) {
  EXPECT_EQ(decode("canvas_open", nlohmann::json::object(), true),
            "invalid args `path` for command `canvas_open`: command canvas_open expected a value for key path but "
            "the IPC call used a bytes payload");
  // Being optional does not help here: `frame` may be absent or null in JSON, but a bytes payload
  // is still refused.
  EXPECT_EQ(decode("thread_add_root", nlohmann::json::object(), true),
            "invalid args `frame` for command `thread_add_root`: command thread_add_root expected a value for key "
            "frame but the IPC call used a bytes payload");
  // With no argument to read there is nothing to fail on, so the payload form does not matter.
  EXPECT_EQ(decode("providers_status", nlohmann::json::object(), true), "ok");
}

// A frame can be an object with named fields or an array in the order x, y, w, h. The array must
// have exactly four elements; three and five are refused with different sentences. The numbers
// must be JSON integers that fit 32 bits: 2147483647 is taken, 2147483648 is out of range, and
// 12.0 is refused although it is whole. The viewport differs on this point, as it takes integers
// and fractions alike.
TEST(ArgumentsTest, BothFrameFormsGiveTheSameFrame) {
  // find_command gives a null pointer for an unknown name, so this dereference relies on the
  // command being in the table.
  const CommandSpec& spec = *find_command("thread_add_root");
  auto object = decode_arguments(spec, nlohmann::json::parse(R"({"frame":{"x":10,"y":20,"w":300,"h":200}})"), false);
  auto array = decode_arguments(spec, nlohmann::json::parse(R"({"frame":[10,20,300,200]})"), false);
  ASSERT_TRUE(object && array);
  EXPECT_EQ(*object->find<store::Frame>("frame"), (store::Frame{10, 20, 300, 200}));
  EXPECT_EQ(*array->find<store::Frame>("frame"), (store::Frame{10, 20, 300, 200}));
  auto none = decode_arguments(spec, nlohmann::json::parse(R"({"frame":null})"), false);
  // A null frame decodes without error but stores nothing, so code that reads an optional argument
  // through find() has to check the pointer before using it.
  EXPECT_EQ(none->find<store::Frame>("frame"), nullptr);
}

// In the object form `kind` selects the variant and the other keys fill it. In the array form the
// first element is the kind and the rest follow the variant's field order, so a new thread is
// ["newThread", frame, mode]. Lengths in the error sentences leave out the kind: ["thread"] is
// reported as length 0. The mode can be a plain word or a map with that word as its single key and
// null or {} as the value; a map with no key or two keys is refused, and so is {"context":1}.
TEST(ArgumentsTest, DropTargetsDecodeToTheirVariants) {
  const CommandSpec& spec = *find_command("attachments_import");
  // The mode comes before the frame in this text, the reverse of the variant's own order, because
  // an object is read by key and not by position.
  auto decoded = decode_arguments(
      spec, nlohmann::json::parse(R"({"paths":["/a"],"target":{"kind":"newThread","mode":"workFromText","frame":[1,2,3,4]}})"),
      false);
  ASSERT_TRUE(decoded);
  // The frame is the first member of NewThread and the mode the second. Comparing the whole
  // DropTarget checks the chosen variant along with its values.
  EXPECT_EQ(decoded->get<DropTarget>("target"),
            (DropTarget{DropTarget::NewThread{store::Frame{1, 2, 3, 4}, DropMode::WorkFromText}}));
  EXPECT_EQ(decoded->get<std::vector<std::string>>("paths"), std::vector<std::string>{"/a"});
}

// Two values that JSON text could not easily bring in, both put where another type is expected, so
// the decoder has to describe them in an error.
TEST(ArgumentsTest, InvalidUtf8AndDeepNestingAreDescribedNotFollowed) {
  // The byte 0xFF cannot occur in UTF-8, and the JSON parser would reject it, so the value is
  // built directly. The sentence shows the replacement character U+FFFD, the bytes EF BF BD, in
  // its place, which keeps the error text valid UTF-8.
  nlohmann::json args = {{"threadId", "t"}, {"collapsed", std::string("a\xff")}};
  EXPECT_EQ(decode("thread_set_collapsed", args),
            "invalid args `collapsed` for command `thread_set_collapsed`: invalid type: string \"a\xEF\xBF\xBD\", "
            "expected a boolean");
  nlohmann::json deep = nlohmann::json::array();
  // Wraps the empty array 10000 times, giving 10001 levels. The explicit array() call makes a
  // one-element array on each round, and the move hands the inner levels over without copying
  // them.
  for (int i = 0; i < 10000; ++i) deep = nlohmann::json::array({std::move(deep)});
  // Moved, not copied: a copy of the nesting recurses once per level.
  nlohmann::json deep_args = nlohmann::json::object();
  deep_args["threadId"] = std::move(deep);
  // Only the outermost value is described, as a sequence. A description that walked into the
  // elements would need one step of depth per level.
  EXPECT_EQ(decode("turn_retry", deep_args),
            "invalid args `threadId` for command `turn_retry`: invalid type: sequence, expected a string");
}

// The count is fixed here on purpose of the check: adding or removing a command has to change this
// number too.
TEST(CommandTableTest, NamesMatchExactlyAndEveryCommandIsListedOnce) {
  EXPECT_EQ(all_commands().size(), 45u);
  for (const CommandSpec& command : all_commands()) {
    // Compares addresses, not names. If two entries shared a name, the lookup would return one of
    // them and the other would fail here, which is how a duplicate shows up.
    EXPECT_EQ(find_command(command.name), &command);
    // The shortest and longest names allowed are 5 and 23 characters; `merge` sits on the lower
    // limit. A command with a name outside this range fails until the limits are changed.
    EXPECT_GE(command.name.size(), 5u);
    EXPECT_LE(command.name.size(), 23u);
  }
  // Three near misses: a different case, a trailing space, and a name cut short by one letter. The
  // lookup neither trims nor folds case nor accepts a prefix.
  EXPECT_EQ(find_command("Canvas_open"), nullptr);
  EXPECT_EQ(find_command("canvas_open "), nullptr);
  EXPECT_EQ(find_command("merg"), nullptr);
}

}  // namespace
}  // namespace ramifex::app::commands
