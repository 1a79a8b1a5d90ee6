/*
 * Turns a sign-in program's raw output into lines and picks from them what the user needs.
 * read_sign_in_lines cuts a stream into pieces and passes each to a callback; emit_signin_url
 * takes one line, sends the first address it finds and updates the watch it is given. This code
 * takes no lock around that watch.
 */
#include "core/hub/sign_in_output.hpp"

#include <array>

#include "core/text/utf8.hpp"
#include "core/text/white_space.hpp"

namespace ramifex::hub {

namespace {

constexpr std::string_view kUrlStart = "https://";
constexpr std::string_view kTrailingPunctuation = ",.\"');>";

}  // namespace

// The word must begin with the prefix itself, so an address directly after an opening bracket is
// passed over. Trimming stops at the prefix's slash at the latest, so the result never gets
// shorter than the prefix.
std::optional<std::string> find_sign_in_url(std::string_view line) {
  for (std::string_view word : text::split_words(line)) {
    if (!word.starts_with(kUrlStart)) continue;
    while (!word.empty() && kTrailingPunctuation.find(word.back()) != std::string_view::npos) word.remove_suffix(1);
    return std::string(word);
  }
  return std::nullopt;
}

void emit_signin_url(SignInWatch& watch, std::string_view line, SignInEvents& events) {
  if (!watch.url_sent) {
    if (auto url = find_sign_in_url(line)) {
      // Set before the call, so later lines are no longer searched. The line with the address
      // still becomes the last line below.
      watch.url_sent = true;
      events.signin_url(watch.provider, *url);
    }
  }
  // A blank line leaves the earlier last line standing, so trailing empty output doesn't hide the
  // reason for a failure.
  if (const std::string_view trimmed = text::trim(line); !trimmed.empty()) {
    watch.last_line = std::string(text::first_scalars(trimmed, kLastLineScalars));
  }
}

void read_sign_in_lines(const rt::UniqueFd& stream, std::size_t line_cap,
                        const std::function<bool(std::string)>& deliver) {
  std::array<char, 8192> buffer;
  std::string pending;
  while (true) {
    auto count = stream.read_some(buffer);
    if (!count || *count == 0) break;
    std::string_view chunk(buffer.data(), *count);
    while (!chunk.empty()) {
      const std::size_t feed = chunk.find('\n');
      const std::size_t through_feed = feed == std::string_view::npos ? chunk.size() : feed + 1;
      // Pending is always shorter than the cap here, so with a cap of at least 1 each pass takes
      // at least one byte. With a cap of 4, "abcdef" and a line feed arrive as "abcd", then "ef"
      // with its feed.
      const std::size_t piece = std::min(through_feed, line_cap - pending.size());
      pending.append(chunk.substr(0, piece));
      chunk.remove_prefix(piece);
      if (pending.back() == '\n' || pending.size() >= line_cap) {
        // Returning here also skips the delivery of a last piece after the loop.
        if (!deliver(text::decode_utf8_lossy(pending))) return;
        pending.clear();
      }
    }
  }
  if (!pending.empty()) deliver(text::decode_utf8_lossy(pending));
}

}  // namespace ramifex::hub
