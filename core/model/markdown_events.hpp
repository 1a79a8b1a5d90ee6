#pragma once
// The block structure of a markdown text as start and end events with byte ranges, read
// with cmark-gfm (tables, strikethrough and task lists switched on, nothing else).
// Inline content always lies inside a leaf block and is not reported.
#include <cstddef>
#include <string_view>

namespace ramifex::model {

// A half-open byte range [start, end) of the text.
struct ByteRange {
  std::size_t start = 0;
  std::size_t end = 0;
  bool operator==(const ByteRange&) const = default;
};

enum class MarkdownElement { List, Item, Other };

class MarkdownEventSink {
 public:
  // An element opens; its matching end() carries the same range.
  virtual void start(MarkdownElement element, ByteRange range) = 0;
  virtual void end(ByteRange range) = 0;
  // A thematic break, reported once with no start and end.
  virtual void thematic_break(ByteRange range) = 0;

 protected:
  ~MarkdownEventSink() = default;
};

// A table delimiter row whose table would hold more padded cells than this (header cells
// times the lines after the row) is read as plain text, so a crafted message cannot make
// the parser spend minutes and gigabytes.
inline constexpr std::size_t MAX_TABLE_CELLS = 200'000;

// Reports the elements of `text` in document order, properly nested. A list item (and the
// list its first item opens) starts where its line begins after the enclosing items'
// content columns, so indentation in front of the marker belongs to the item.
void read_markdown_events(std::string_view text, MarkdownEventSink& sink);

}  // namespace ramifex::model
