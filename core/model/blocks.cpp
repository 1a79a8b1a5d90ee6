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
  std::size_t segment = 0;      // Item and TopBlock: the index of its segment
  std::vector<ByteRange> cuts;  // Item: the lists nested directly in it
};

// A segment as the walk finds it: where its text lies rather than the text, so nothing is
// copied until the order is known and the parser's tree is gone.
struct Found {
  ByteRange range;  // the event's range; the text is this range less the cuts
  std::uint32_t first_cut = 0;  // into Segmenter::cuts_
  std::uint32_t cut_count = 0;
  std::uint8_t depth = 0;
  bool closed = false;  // a segment whose element never ended has no text
};

constexpr std::size_t MAX_DEPTH = 255;

class Segmenter final : public MarkdownEventSink {
 public:
  explicit Segmenter(std::string_view text) : text_(text) {
    // Room for a segment every 32 bytes; pages that are never written cost nothing, and
    // the walk is spared copying the list as it grows.
    found_.reserve(text.size() / 32 + 16);
  }

  void start(MarkdownElement element, ByteRange range) override {
    if (!stack_.empty() &&
        (stack_.back().kind == FrameKind::TopBlock || stack_.back().kind == FrameKind::Nested)) {
      // Everything inside a top-level block, however deep, belongs to that block.
      stack_.push_back(Frame{FrameKind::Nested, 0, {}});
      return;
    }
    if (element == MarkdownElement::List) {
      if (!stack_.empty() && stack_.back().kind == FrameKind::Item) {
        stack_.back().cuts.push_back(range);
      }
      stack_.push_back(Frame{FrameKind::List, 0, {}});
      return;
    }
    if (element != MarkdownElement::Item) {
      if (stack_.empty()) {
        stack_.push_back(Frame{FrameKind::TopBlock, add(range, 0), {}});
      } else {
        // A paragraph, code block, quote or table of an item is part of the item's text.
        stack_.push_back(Frame{FrameKind::Nested, 0, {}});
      }
      return;
    }
    const auto depth = static_cast<std::uint8_t>(std::min(open_items_, MAX_DEPTH));
    stack_.push_back(Frame{FrameKind::Item, add(range, depth), {}});
    ++open_items_;
  }

  void end(ByteRange range) override {
    if (stack_.empty()) return;
    Frame& frame = stack_.back();
    if (frame.kind == FrameKind::TopBlock || frame.kind == FrameKind::Item) {
      Found& found = found_[frame.segment];
      found.range.end = range.end;
      found.closed = true;
      if (frame.kind == FrameKind::Item) {
        --open_items_;
        found.first_cut = static_cast<std::uint32_t>(cuts_.size());
        found.cut_count = static_cast<std::uint32_t>(frame.cuts.size());
        cuts_.insert(cuts_.end(), frame.cuts.begin(), frame.cuts.end());
      }
    }
    stack_.pop_back();
  }

  void thematic_break(ByteRange range) override {
    if (!stack_.empty()) return;  // part of the enclosing segment
    found_[add(range, 0)].closed = true;
  }

  std::vector<Segment> finish() {
    const auto by_start = [](const Found& a, const Found& b) {
      return a.range.start < b.range.start;
    };
    // The walk finds segments in document order, so sorting is rarely more than a check.
    if (!std::is_sorted(found_.begin(), found_.end(), by_start)) {
      std::stable_sort(found_.begin(), found_.end(), by_start);
    }
    const std::size_t recorded = found_.size();
    add_gaps();
    // Gaps come in order too; on equal keys the recorded segments stay first.
    std::inplace_merge(found_.begin(), found_.begin() + static_cast<std::ptrdiff_t>(recorded),
                       found_.end(), by_start);
    std::vector<Segment> segments;
    segments.reserve(found_.size());
    for (const Found& found : found_) {
      if (!found.closed) continue;
      std::string md = text_of(found);
      if (!md.empty()) segments.push_back({std::move(md), found.depth});
    }
    return segments;
  }

 private:
  std::size_t add(ByteRange range, std::uint8_t depth) {
    found_.push_back(Found{range, 0, 0, depth, false});
    return found_.size() - 1;
  }

  // The stretches no range covers (link reference definitions, in practice) become
  // depth-0 segments of their own, keyed by their first character that is not white space.
  // The recorded segments are sorted by start when this runs.
  void add_gaps() {
    const std::size_t recorded = found_.size();
    std::size_t cursor = 0;
    for (std::size_t i = 0; i <= recorded; ++i) {
      const ByteRange range =
          i < recorded ? found_[i].range : ByteRange{text_.size(), text_.size()};
      if (range.start > cursor) {
        const std::string_view gap = text::trim(slice(cursor, range.start));
        if (!gap.empty()) {
          const auto start = static_cast<std::size_t>(gap.data() - text_.data());
          found_.push_back(Found{{start, start + gap.size()}, 0, 0, 0, true});
        }
      }
      cursor = std::max(cursor, range.end);
    }
  }

  std::string_view slice(std::size_t from, std::size_t to) const {
    from = std::min(from, text_.size());
    to = std::clamp(to, from, text_.size());
    return text_.substr(from, to - from);
  }

  // The segment's source with the lists nested directly in it left out, trimmed at the end.
  std::string text_of(const Found& found) const {
    if (found.cut_count == 0) return std::string(text::trim_end(slice(found.range.start, found.range.end)));
    std::string joined;
    std::size_t cursor = found.range.start;
    for (std::size_t i = found.first_cut; i < found.first_cut + found.cut_count; ++i) {
      joined += slice(cursor, cuts_[i].start);
      cursor = std::max(cursor, cuts_[i].end);
    }
    joined += slice(cursor, found.range.end);
    joined.resize(text::trim_end(joined).size());
    return joined;
  }

  std::string_view text_;
  std::vector<Frame> stack_;
  std::vector<Found> found_;
  std::vector<ByteRange> cuts_;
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
