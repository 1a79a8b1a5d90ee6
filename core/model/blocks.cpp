#include "core/model/blocks.hpp"

#include <algorithm>

#include "core/model/ids.hpp"
#include "core/model/markdown_events.hpp"
#include "core/text/white_space.hpp"

namespace ramifex::model {

namespace {

enum class FrameKind { List, Item, TopBlock, Nested };

struct Frame {
  FrameKind kind = FrameKind::Nested;
  std::size_t segment = 0;       // Item and TopBlock: the index of its segment
  std::size_t start = 0;         // Item and TopBlock: where its text begins
  std::vector<ByteRange> cuts;   // Item: the lists nested directly in it
};

constexpr std::size_t MAX_DEPTH = 255;

class Segmenter final : public MarkdownEventSink {
 public:
  explicit Segmenter(std::string_view text) : text_(text) {}

  void start(MarkdownElement element, ByteRange range) override {
    if (!stack_.empty() &&
        (stack_.back().kind == FrameKind::TopBlock || stack_.back().kind == FrameKind::Nested)) {
      // Everything inside a top-level block, however deep, belongs to that block.
      stack_.push_back(Frame{FrameKind::Nested, 0, 0, {}});
      return;
    }
    if (element == MarkdownElement::List) {
      if (!stack_.empty() && stack_.back().kind == FrameKind::Item) {
        stack_.back().cuts.push_back(range);
      }
      stack_.push_back(Frame{FrameKind::List, 0, 0, {}});
      return;
    }
    if (element != MarkdownElement::Item) {
      if (stack_.empty()) {
        stack_.push_back(Frame{FrameKind::TopBlock, add_segment(range, 0), range.start, {}});
      } else {
        // A paragraph, code block, quote or table of an item is part of the item's text.
        stack_.push_back(Frame{FrameKind::Nested, 0, 0, {}});
      }
      return;
    }
    const auto depth = static_cast<std::uint8_t>(std::min(open_items_, MAX_DEPTH));
    stack_.push_back(Frame{FrameKind::Item, add_segment(range, depth), range.start, {}});
    ++open_items_;
  }

  void end(ByteRange range) override {
    if (stack_.empty()) return;
    Frame frame = std::move(stack_.back());
    stack_.pop_back();
    if (frame.kind == FrameKind::TopBlock) {
      segments_[frame.segment].md = text::trim_end(slice(frame.start, range.end));
    } else if (frame.kind == FrameKind::Item) {
      --open_items_;
      segments_[frame.segment].md = item_text(frame, range.end);
    }
  }

  void thematic_break(ByteRange range) override {
    if (!stack_.empty()) return;  // part of the enclosing segment
    segments_[add_segment(range, 0)].md = text::trim_end(slice(range.start, range.end));
  }

  std::vector<Segment> finish() {
    struct Keyed {
      std::size_t key;
      Segment segment;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(segments_.size());
    for (std::size_t i = 0; i < segments_.size(); ++i) {
      keyed.push_back({ranges_[i].start, std::move(segments_[i])});
    }

    // The stretches no range covers (link reference definitions, in practice) become
    // depth-0 segments of their own.
    std::vector<ByteRange> sorted = ranges_;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const ByteRange& a, const ByteRange& b) { return a.start < b.start; });
    sorted.push_back({text_.size(), text_.size()});
    std::size_t cursor = 0;
    for (const ByteRange& range : sorted) {
      if (range.start > cursor) {
        const std::string_view gap = slice(cursor, range.start);
        const std::string_view trimmed = text::trim(gap);
        if (!trimmed.empty()) {
          const auto key = static_cast<std::size_t>(trimmed.data() - text_.data());
          keyed.push_back({key, Segment{std::string(trimmed), 0}});
        }
      }
      cursor = std::max(cursor, range.end);
    }

    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const Keyed& a, const Keyed& b) { return a.key < b.key; });
    std::vector<Segment> result;
    result.reserve(keyed.size());
    for (Keyed& k : keyed) {
      if (!k.segment.md.empty()) result.push_back(std::move(k.segment));
    }
    return result;
  }

 private:
  std::size_t add_segment(ByteRange range, std::uint8_t depth) {
    segments_.push_back({std::string(), depth});
    ranges_.push_back(range);
    return segments_.size() - 1;
  }

  std::string_view slice(std::size_t from, std::size_t to) const {
    from = std::min(from, text_.size());
    to = std::clamp(to, from, text_.size());
    return text_.substr(from, to - from);
  }

  // The item's source with the lists nested directly in it left out.
  std::string item_text(const Frame& frame, std::size_t end) const {
    if (frame.cuts.empty()) return std::string(text::trim_end(slice(frame.start, end)));
    std::string joined;
    std::size_t cursor = frame.start;
    for (const ByteRange& cut : frame.cuts) {
      joined += slice(cursor, cut.start);
      cursor = std::max(cursor, cut.end);
    }
    joined += slice(cursor, end);
    joined.resize(text::trim_end(joined).size());
    return joined;
  }

  std::string_view text_;
  std::vector<Frame> stack_;
  std::vector<Segment> segments_;
  std::vector<ByteRange> ranges_;  // in step with segments_: the range that made each
  std::size_t open_items_ = 0;
};

}  // namespace

std::vector<Segment> segment_markdown(std::string_view text) {
  Segmenter segmenter(text);
  read_markdown_events(text, segmenter);
  return segmenter.finish();
}

std::vector<Block> split_into_blocks(std::string_view text) {
  std::vector<Block> blocks;
  for (Segment& segment : segment_markdown(text)) {
    blocks.push_back({new_id(BLOCK_PREFIX), std::move(segment.md), segment.depth});
  }
  return blocks;
}

}  // namespace ramifex::model
