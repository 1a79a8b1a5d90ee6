#pragma once
// What a sign-in program's output tells: the address of its sign-in page, handed on once, and
// its last line, which explains a failed sign-in. Read line by line from its two streams.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/rt/unique_fd.hpp"

namespace ramifex::hub {

// Where the address of a sign-in page goes (the page, as "signin:url").
class SignInEvents {
 public:
  virtual ~SignInEvents() = default;
  // Fire and forget: a failure to hand it on is ignored.
  virtual void signin_url(std::string_view provider, std::string_view url) = 0;
};

inline constexpr std::size_t kLastLineScalars = 200;

struct SignInWatch {
  std::string provider;                 // as the page sent it
  std::optional<std::string> last_line;  // trimmed, at most 200 scalar values
  bool url_sent = false;
};

// The first word (split at Unicode white space) of at least 8 bytes that begins with
// "https://", without the trailing , . " ' ) ; > that prose puts after a link.
std::optional<std::string> find_sign_in_url(std::string_view line);

// Hands the line's address on while none was sent, and keeps the line as the last one when it
// is not blank.
void emit_signin_url(SignInWatch& watch, std::string_view line, SignInEvents& events);

// A line longer than this is handed on in pieces of this size: a program writing without line
// feeds cannot grow memory without bound.
inline constexpr std::size_t kSignInLineCap = std::size_t{1} << 20;

// Reads the stream to its end (or a read error) and hands on each line with its line feed,
// decoded lossily; a last piece without one counts as a line too. Stops early when `deliver`
// answers false.
void read_sign_in_lines(const rt::UniqueFd& stream, std::size_t line_cap,
                        const std::function<bool(std::string)>& deliver);

}  // namespace ramifex::hub
