#pragma once
// The Claude Code program has been seen to write its rate-limit status object into the middle
// of another output line. Taking that object out gives back the line it broke, so the text the
// line carried still reaches the reply.
#include <optional>
#include <string>
#include <string_view>

namespace ramifex::providers {

struct SplicedLine {
  std::string rest;  // the line without the object
  // The object ended the line: written with a line feed of its own, it cut the line in two, and
  // the rest of the broken line comes as the next line.
  bool object_ended_line = false;
};

// The line without the first rate-limit status object in it; none when the line holds no such
// object or the object does not end within the line. Work in proportion to the line's length.
std::optional<SplicedLine> take_out_rate_limit_event(std::string_view line);

}  // namespace ramifex::providers
