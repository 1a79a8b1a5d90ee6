/*
 * Exercises the decoding layer that turns a parsed tree into typed values. Two local records, one
 * nested in the other through a map, supply `read` overloads that list their fields, and `decode`
 * runs parsing and those overloads in one go. Other tests call `parse` first and then a single
 * reader, to check number ranges, value descriptions and variant names. Most failures are compared
 * as whole sentences, so wording, position and the choice of the first error are all part of what
 * is held fixed.
 */
#include "core/json/decode.hpp"

#include <gtest/gtest.h>

#include <array>
#include <limits>

namespace ramifex::json {
namespace {

// A record shaped like the canvas files' records: required, optional and defaulted fields,
// a nested record, a keyed map and a list.
struct Window {
  std::string color;
  bool collapsed = false;
  std::optional<std::string> group;
};

// The map reader in the outer record reaches this overload for each of its values. The quoted name
// appears in error texts, and the order of the list gives the positions of the array form.
Status read(const Node& node, Window& out) {
  return read_record(node, "struct Window",
                     {required("color", out.color), required("collapsed", out.collapsed),
                      optional("group", out.group)});
}

struct Sheet {
  std::uint32_t format = 0;
  // This initial value is what a `defaulted` field keeps when its key is absent.
  std::string kind = "block";
  std::string name;
  std::optional<text::Instant> at;
  std::map<std::string, Window> ui;
  std::vector<std::string> order;
};

// The order of this list matters twice: it assigns the slots of the array form, and it decides
// which of several missing required keys is reported.
Status read(const Node& node, Sheet& out) {
  return read_record(node, "struct Sheet",
                     {required("format", out.format), defaulted("kind", out.kind),
                      required("name", out.name), optional("at", out.at), required("ui", out.ui),
                      defaulted("order", out.order)});
}

// The unknown key `comment` appears twice without an error, so the check for repeats covers known
// fields only.
TEST(Record, ReadsFieldsIgnoringUnknownKeys) {
  const auto sheet = decode<Sheet>(R"({
    "comment": [1, {"deep": null}], "comment": 2,
    "format": 2, "name": "n", "at": "2026-03-01T10:30:00+01:00",
    "ui": {"t_b": {"color": "#fff", "collapsed": true, "group": null, "x": 1},
           "t_a": {"color": "#000", "collapsed": false, "group": "k"}},
    "order": ["t_a", "t_b"]
  })");
  ASSERT_TRUE(sheet.has_value()) << sheet.error().text();
  EXPECT_EQ(sheet->format, 2u);
  EXPECT_EQ(sheet->kind, "block");  // defaulted and absent: kept
  EXPECT_EQ(sheet->name, "n");
  // The offset is taken off: 10:30 at +01:00 is 09:30 UTC, which is 1772357400 seconds after the
  // epoch, with no fraction.
  EXPECT_EQ(sheet->at, (text::Instant{1'772'357'400, 0}));
  ASSERT_EQ(sheet->ui.size(), 2u);
  EXPECT_FALSE(sheet->ui.at("t_b").group.has_value());
  EXPECT_EQ(sheet->ui.at("t_a").group, "k");
  EXPECT_EQ(sheet->order, (std::vector<std::string>{"t_a", "t_b"}));
}

TEST(Record, AbsentOrNullOptionalIsAbsent) {
  for (const char* input : {R"({"format": 1, "name": "n", "ui": {}})",
                            R"({"format": 1, "name": "n", "ui": {}, "at": null})"}) {
    const auto sheet = decode<Sheet>(input);
    ASSERT_TRUE(sheet.has_value()) << input << ": " << sheet.error().text();
    EXPECT_FALSE(sheet->at.has_value());
  }
}

// Map keys are data, so a later entry replaces an earlier one. Field names of a record are fixed,
// so a second `color` is an error, placed at the end of the repeated key.
TEST(Record, KeyedMapTakesTheLaterValueButRecordsRefuseRepeats) {
  const auto sheet = decode<Sheet>(R"({"format": 1, "name": "n", "ui": {
    "t_a": {"color": "old", "collapsed": false},
    "t_a": {"color": "new", "collapsed": true}}})");
  ASSERT_TRUE(sheet.has_value()) << sheet.error().text();
  EXPECT_EQ(sheet->ui.at("t_a").color, "new");

  // The earlier of the repeated values must still read.
  const auto broken = decode<Sheet>(R"({"format": 1, "name": "n", "ui": {
    "t_a": {"color": 5, "collapsed": false}, "t_a": {"color": "new", "collapsed": true}}})");
  ASSERT_FALSE(broken.has_value());
  EXPECT_EQ(broken.error().text(), "invalid type: integer `5`, expected a string at line 2 column 22");

  const auto repeated = decode<Sheet>(R"({"format": 1, "name": "n", "ui": {
    "t_a": {"color": "a", "collapsed": false, "color": "b"}}})");
  ASSERT_FALSE(repeated.has_value());
  EXPECT_EQ(repeated.error().text(), "duplicate field `color` at line 2 column 53");
}

// Slots follow the field list: format, kind, name, at, ui, order. The nested window uses the array
// form as well, and null fills the slot of an absent optional.
TEST(Record, ArrayFormFollowsFieldOrder) {
  const auto sheet = decode<Sheet>(R"([3, "file", "n", null, {"t": ["red", true, "g"]}])");
  ASSERT_TRUE(sheet.has_value()) << sheet.error().text();
  EXPECT_EQ(sheet->format, 3u);
  EXPECT_EQ(sheet->kind, "file");
  EXPECT_FALSE(sheet->at.has_value());
  EXPECT_EQ(sheet->ui.at("t").group, "g");
  EXPECT_TRUE(sheet->order.empty());  // defaulted, beyond the end
}

struct ErrorCase {
  std::string input;
  std::string error;
};

// An `ASSERT` failure leaves only this helper, and needs it to return void. It also ends the loop,
// so the cases after a failing one are not run.
void expect_errors(std::span<const ErrorCase> cases) {
  for (const auto& c : cases) {
    const auto sheet = decode<Sheet>(c.input);
    ASSERT_FALSE(sheet.has_value()) << c.input;
    EXPECT_EQ(sheet.error().text(), c.error) << c.input;
  }
}

TEST(Record, FirstErrorInDocumentOrder) {
  // Two placements are at work. A scalar of the wrong type is reported at its last character:
  // `4294967296`, one above the u32 maximum, ends at column 21. A list or map of the wrong type is
  // reported just before its opening bracket: `[]` for `ui` opens at column 34 and the error says
  // 33. For `[1]`, slot 1 is defaulted and passed over, so the required name in slot 2 fails with
  // `invalid length 2`.
  const ErrorCase cases[] = {
      // A bad value before a repeat: the bad value.
      {R"({"format": -1, "format": 2, "name": "n", "ui": {}})",
       "invalid value: integer `-1`, expected u32 at line 1 column 13"},
      // A repeat before a missing key: the repeat, at its key.
      {R"({"name": "n", "name": "m"})", "duplicate field `name` at line 1 column 20"},
      // Several missing: the first in field order, after the object.
      {R"({"ui": {}})", "missing field `format` at line 1 column 10"},
      {R"({"format": 1, "ui": {}})", "missing field `name` at line 1 column 23"},
      // A bad value nested in a map before a missing key of the outer record.
      {R"({"ui": {"t": {"color": "c"}}})", "missing field `collapsed` at line 1 column 27"},
      // A repeat of an optional member that was null still counts.
      {R"({"at": null, "at": null})", "duplicate field `at` at line 1 column 17"},
      // Not an object or array.
      {R"("sheet")", "invalid type: string \"sheet\", expected struct Sheet at line 1 column 7"},
      {R"(null)", "invalid type: unit value, expected struct Sheet at line 1 column 4"},
      // Array form: too short for a required field; the defaulted one in between is skipped.
      {R"([1])", "invalid length 2, expected struct Sheet with 6 elements at line 1 column 3"},
      {R"([1, "k", "n", null])",
       "invalid length 4, expected struct Sheet with 6 elements at line 1 column 19"},
      {R"([1, "k", "n", null, {}, [], 7])", "trailing characters at line 1 column 29"},
      // Field types.
      {R"({"format": "2"})", "invalid type: string \"2\", expected u32 at line 1 column 14"},
      {R"({"format": 2.0})", "invalid type: floating point `2.0`, expected u32 at line 1 column 14"},
      {R"({"format": 4294967296})",
       "invalid value: integer `4294967296`, expected u32 at line 1 column 21"},
      {R"({"format": 1, "name": "n", "ui": []})",
       "invalid type: sequence, expected a map at line 1 column 33"},
      {R"({"format": 1, "name": "n", "ui": {}, "order": {}})",
       "invalid type: map, expected a sequence at line 1 column 46"},
      {R"({"format": 1, "name": "n", "ui": {}, "order": ["a", false]})",
       "invalid type: boolean `false`, expected a string at line 1 column 57"},
      {R"({"at": 5})",
       "invalid type: integer `5`, expected an RFC 3339 formatted date and time string at line 1 column 8"},
      {R"({"at": "2026-02-30T00:00:00Z"})", "the day is out of range at line 1 column 29"},
      // Syntax comes first: the tree is read whole before any field.
      {R"({"format": "x", )", "EOF while parsing a value at line 1 column 16"},
  };
  // In the last case `"x"` would also be a type error for `format`, yet the unfinished text wins
  // because no field is read until parsing has succeeded.
  expect_errors(cases);
}

TEST(Decode, IntegerRanges) {
  // The values sit on the edges of the integer types: 256 is one above u8, 2147483648 one above
  // i32, and the two long ones are the u64 maximum and the i64 minimum.
  const auto node = parse("[255, 256, -1, 18446744073709551615, -9223372036854775808, 2147483648, 1e3]");
  ASSERT_TRUE(node.has_value());
  const auto& items = node->items;
  std::uint8_t u8 = 0;
  EXPECT_TRUE(read(items[0], u8).has_value());
  EXPECT_EQ(u8, 255);
  // `message` is the sentence without its place, which keeps these checks free of columns.
  EXPECT_EQ(read(items[1], u8).error().message, "invalid value: integer `256`, expected u8");
  EXPECT_EQ(read(items[2], u8).error().message, "invalid value: integer `-1`, expected u8");
  std::uint64_t u64 = 0;
  EXPECT_TRUE(read(items[3], u64).has_value());
  EXPECT_EQ(u64, std::numeric_limits<std::uint64_t>::max());
  EXPECT_EQ(read(items[2], u64).error().message, "invalid value: integer `-1`, expected u64");
  // A number written with an exponent counts as floating point even when it is whole, so 1e3 is a
  // wrong type for an integer and not a value out of range.
  EXPECT_EQ(read(items[6], u64).error().message, "invalid type: floating point `1000.0`, expected u64");
  std::int64_t i64 = 0;
  EXPECT_TRUE(read(items[4], i64).has_value());
  EXPECT_EQ(i64, std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(read(items[3], i64).error().message,
            "invalid value: integer `18446744073709551615`, expected i64");
  std::int32_t i32 = 0;
  EXPECT_EQ(read(items[5], i32).error().message, "invalid value: integer `2147483648`, expected i32");
  double f64 = 0;
  // Integers are accepted where a double is wanted; the reverse is refused.
  EXPECT_TRUE(read(items[2], f64).has_value());
  EXPECT_EQ(f64, -1.0);
  EXPECT_TRUE(read(items[6], f64).has_value());
  EXPECT_EQ(f64, 1000.0);
}

TEST(Decode, DescribesValuesInTheReadersWords) {
  const auto node = parse(R"([ "a\"b\\c\n\t\u0000\u001b é", 5, -5, 1.5, 1e22, true, null, [], {} ])");
  ASSERT_TRUE(node.has_value());
  const char* words[] = {"string \"a\\\"b\\\\c\\n\\t\\0\\u{1b} é\"",
                         "integer `5`", "integer `-5`", "floating point `1.5`", "floating point `1e22`",
                         "boolean `true`", "unit value", "sequence", "map"};
  // Equal lengths are required before the loop, which indexes both lists with one counter.
  ASSERT_EQ(node->items.size(), std::size(words));
  for (std::size_t i = 0; i < std::size(words); ++i) EXPECT_EQ(describe(node->items[i]), words[i]);
}

// A variant is written either as its name or as an object with the name as key and null as value.
// The result is the index into `kinds`, so `docx` gives 1. Names are compared with case, which is
// why `PDF` is unknown.
TEST(Decode, Variants) {
  constexpr std::array<std::string_view, 3> kinds = {"pdf", "docx", "markdown"};
  const struct {
    const char* input;
    std::variant<std::size_t, std::string> result;
  } cases[] = {
      {R"("docx")", std::size_t{1}},
      {R"({"markdown": null})", std::size_t{2}},
      {R"("PDF")", "unknown variant `PDF`, expected one of `pdf`, `docx`, `markdown` at line 1 column 5"},
      {R"({"pdf": 1})", "invalid type: integer `1`, expected unit at line 1 column 9"},
      {R"({"odt": null})", "unknown variant `odt`, expected one of `pdf`, `docx`, `markdown` at line 1 column 6"},
      {R"({})", "expected value at line 1 column 2"},
      {R"(3)", "expected value at line 1 column 1"},
  };
  for (const auto& c : cases) {
    const auto node = parse(c.input);
    ASSERT_TRUE(node.has_value());
    const auto index = read_variant(*node, kinds);
    // The alternative held by the expected result tells whether the case should succeed with an
    // index or fail with a sentence.
    if (std::holds_alternative<std::size_t>(c.result)) {
      ASSERT_TRUE(index.has_value()) << c.input << ": " << index.error().text();
      EXPECT_EQ(*index, std::get<std::size_t>(c.result));
    } else {
      ASSERT_FALSE(index.has_value()) << c.input;
      EXPECT_EQ(index.error().text(), std::get<std::string>(c.result));
    }
  }
}

// The phrase depends on the count: one name stands alone, two are joined by `or`, three take `one
// of`. An empty list has a sentence of its own, and a default `Position` adds no place to the
// text.
TEST(Decode, ExpectationOfWords) {
  constexpr std::array<std::string_view, 3> names = {"block", "file", "other"};
  EXPECT_EQ(one_of(std::span(names).first(1)), "`block`");
  EXPECT_EQ(one_of(std::span(names).first(2)), "`block` or `file`");
  EXPECT_EQ(one_of(names), "one of `block`, `file`, `other`");
  EXPECT_EQ(unknown_variant("x", {}, Position{}).text(), "unknown variant `x`, there are no variants");
}

TEST(Decode, WithoutPositionsTheTextHasNoPlace) {
  // Values that arrive as data: the bare sentences.
  const struct {
    const char* input;
    const char* error;
  } cases[] = {
      {R"(["t", "b", "x"])", "invalid length 3, expected fewer elements in array"},
      {R"({"threadId": "t"})", "missing field `blockId`"},
      {R"({"threadId": "t", "blockId": 1})", "invalid type: integer `1`, expected a string"},
  };
  for (const auto& c : cases) {
    auto node = parse(c.input);
    ASSERT_TRUE(node.has_value());
    // Clearing the positions changes more than the ending. An extra array element now reads as
    // `invalid length 3, expected fewer elements in array`, where a placed tree gives `trailing
    // characters`.
    forget_positions(*node);
    std::string a, b;
    const auto status =
        read_record(*node, "struct Anchor", {required("threadId", a), required("blockId", b)});
    ASSERT_FALSE(status.has_value()) << c.input;
    EXPECT_EQ(status.error().text(), c.error) << c.input;
  }
}

}  // namespace
}  // namespace ramifex::json
