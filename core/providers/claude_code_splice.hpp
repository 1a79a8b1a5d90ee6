#pragma once
// The Claude Code program has been seen to write its rate-limit status object into the middle
// of another output line. Taking that object out gives back the line it broke, so the text the
// line carried still reaches the reply.
#include <optional>
#include <string>
#include <string_view>

namespace ramifex::providers {

// The line without the first rate-limit status object in it; none when the line holds no such
// object or the object does not end within the line. Work in proportion to the line's length.
std::optional<std::string> without_spliced_rate_limit_event(std::string_view line);

}  // namespace ramifex::providers
