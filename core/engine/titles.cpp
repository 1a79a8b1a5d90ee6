/*
 * Holds the rules for automatic titles, without tasks or locks. wants_first_title and takes_title
 * decide whether a thread gets one, build_title_request and resolve_title_model prepare the call,
 * and parse_title_reply turns the answer into a TitleReply for apply_title. The cleaning helpers
 * return views into the text they are given, so that text must outlive them; parse_title_reply
 * copies into strings at its end.
 */
#include "core/engine/titles.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>

#include "core/text/utf8.hpp"
#include "core/text/white_space.hpp"

namespace ramifex::engine {
namespace {

constexpr std::string_view kEllipsis = "…";
constexpr std::string_view kTitleLabel = "title:";
constexpr std::string_view kDescriptionLabel = "description:";

bool is_title_decoration(char32_t scalar) {
  static constexpr std::array<char32_t, 10> kMarks = {
      U'"', U'#', U'\'', U'*', U'_', U'`', U'\u2018', U'\u2019', U'\u201C', U'\u201D'};
  return text::is_white_space(scalar) ||
         std::find(kMarks.begin(), kMarks.end(), scalar) != kMarks.end();
}

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Only `text` is folded, so the prefix must already be lower case. The size check comes first
// because std::equal is given no end for `text`.
bool starts_with_ascii_folded(std::string_view text, std::string_view lower_prefix) {
  return text.size() >= lower_prefix.size() &&
         std::equal(lower_prefix.begin(), lower_prefix.end(), text.begin(),
                    [](char want, char have) { return want == ascii_lower(have); });
}

// The next line that is not blank, trimmed; `rest` moves past it. A line ends at "\n".
std::optional<std::string_view> next_filled_line(std::string_view& rest) {
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    // Without the npos case, end + 1 would wrap to 0 and `rest` would be the same text again, so a
    // blank last line would loop forever.
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    line = text::trim(line);
    if (!line.empty()) return line;
  }
  return std::nullopt;
}

}  // namespace

std::string title_failure_line(std::string_view thread_id, std::string_view reason) {
  return fmt::format("Couldn't title thread {}: {}\n", thread_id, reason);
}

std::string title_save_failure_line(std::string_view thread_id, std::string_view error) {
  return fmt::format("Couldn't save the title of thread {}: {}\n", thread_id, error);
}

bool takes_title(const model::Thread& thread) {
  return !thread.named_by_user && thread.description.empty();
}

bool wants_first_title(const model::Thread& thread) {
  const auto answers = std::count_if(
      thread.messages.begin(), thread.messages.end(),
      [](const model::Message& message) { return message.role == model::MessageRole::Assistant; });
  // Counts answers exactly, so a thread whose first title failed doesn't qualify again after its
  // second answer.
  return takes_title(thread) && answers == 1;
}

std::string first_message_text(std::span<const model::Message> messages, model::MessageRole role) {
  auto message = std::find_if(messages.begin(), messages.end(),
                              [&](const model::Message& m) { return m.role == role; });
  std::string text;
  if (message == messages.end()) return text;
  // A flag is used because `text` may still be empty after an empty first block: blocks "" and "b"
  // give "\n\nb".
  bool first = true;
  for (const model::Block& block : message->blocks) {
    if (!first) text += "\n\n";
    text += block.md;
    first = false;
  }
  return text;
}

TurnRequest build_title_request(const model::Thread& thread, std::string_view model_id) {
  // The limit cuts the joined text from the end, so a long question crowds out the answer: 5990
  // scalars of question and 7 of separator leave 3 for the answer.
  const std::string conversation =
      fmt::format("{}\n\n---\n\n{}", first_message_text(thread.messages, model::MessageRole::User),
                  first_message_text(thread.messages, model::MessageRole::Assistant));
  return TurnRequest{
      fmt::format("{}{}", kTitleSessionPrefix, thread.id),
      std::string(model_id),
      std::string(kTitleSystemPrompt),
      {model::Turn{model::Turn::User{std::string(text::first_scalars(conversation, kTitleInputScalars))}}},
      true,
  };
}

std::optional<ResolvedModel> resolve_title_model(const ProviderRegistry& registry,
                                                 const std::optional<std::string>& title_model,
                                                 std::string_view thread_model) {
  // A title model that is set but doesn't resolve is no error; the thread's own model is tried
  // next.
  if (title_model) {
    if (auto resolved = resolve_model(registry, *title_model)) return std::move(*resolved);
  }
  if (auto resolved = resolve_model(registry, thread_model)) return std::move(*resolved);
  return std::nullopt;
}

std::string_view clean_title_text(std::string_view text) {
  // These starting values make start < end false when every scalar is decoration, which gives an
  // empty view.
  std::size_t start = text.size();
  std::size_t end = 0;
  for (std::size_t at = 0; at < text.size();) {
    const text::DecodedScalar scalar = text::decode_scalar(text, at);
    // Marks inside the text stay, since only the first and last kept scalars set the bounds:
    // "*Plan* B" in double quotes becomes Plan* B. Stepping by decoded length keeps multi-byte
    // quotes whole.
    if (!is_title_decoration(scalar.scalar)) {
      start = std::min(start, at);
      end = at + scalar.length;
    }
    at += scalar.length;
  }
  return start < end ? text.substr(start, end - start) : std::string_view();
}

std::string_view strip_label_prefix(std::string_view line, std::string_view label) {
  // Cleaning first exposes a decorated label, and cleaning again removes what stood behind it:
  // **Title:** "Road map" becomes Title:** "Road map, then Road map.
  std::string_view cleaned = clean_title_text(line);
  if (starts_with_ascii_folded(cleaned, label)) cleaned.remove_prefix(label.size());
  return clean_title_text(cleaned);
}

std::string truncate_chars(std::string_view text, std::size_t limit) {
  if (text::count_scalars(text) <= limit) return std::string(text);
  // Handled apart because limit - 1 would wrap around for 0. With limit 60, a text of 61 scalars
  // keeps 59 and the ellipsis makes 60.
  if (limit == 0) return std::string();
  return fmt::format("{}{}", text::first_scalars(text, limit - 1), kEllipsis);
}

std::optional<TitleReply> parse_title_reply(std::string_view answer) {
  std::string_view rest = answer;
  // Both lines are picked before labels are removed, so a first line holding only "Title:" makes
  // the answer unusable instead of moving the next line up. Lines after the second are ignored.
  const auto title_line = next_filled_line(rest);
  const auto description_line = next_filled_line(rest);
  if (!title_line || !description_line) return std::nullopt;
  const std::string_view title = strip_label_prefix(*title_line, kTitleLabel);
  const std::string_view description = strip_label_prefix(*description_line, kDescriptionLabel);
  if (title.empty() || description.empty()) return std::nullopt;
  return TitleReply{truncate_chars(title, kTitleScalars),
                    truncate_chars(description, kDescriptionScalars)};
}

bool apply_title(model::Thread& thread, const TitleReply& reply) {
  if (!takes_title(thread)) return false;
  // A filled description makes takes_title false from now on, so a later reply changes nothing.
  thread.description = text::trim(reply.description);
  const std::string_view title = text::trim(reply.title);
  // A thread with a parent keeps its name and gains only the description.
  if (!thread.parent && !title.empty()) thread.name = title;
  return true;
}

}  // namespace ramifex::engine
