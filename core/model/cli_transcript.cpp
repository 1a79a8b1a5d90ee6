#include "core/model/cli_transcript.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>

#include "core/text/white_space.hpp"

namespace ramifex::model {
namespace {

// The text a turn carries, without its tags or label.
const std::string& bare_text(const model::Turn& turn) {
  return std::visit([](const auto& t) -> const std::string& { return t.text; }, turn.value);
}

bool same_words(std::string_view a, std::string_view b) {
  return std::ranges::equal(text::split_words(a), text::split_words(b));
}

// Whether a turn already sent stands for the request's turn at the same place: spacing
// inside a text never matters, a label or an attachment must be the same bytes.
bool same_turn(const model::Turn& sent, const model::Turn& request) {
  if (sent.value.index() != request.value.index()) return false;
  if (const auto* context = std::get_if<model::Turn::Context>(&sent.value)) {
    const auto& other = std::get<model::Turn::Context>(request.value);
    if (context->label != other.label || context->attachment != other.attachment) return false;
  }
  return same_words(bare_text(sent), bare_text(request));
}

// The new part of the request after the sent turns: context turns only, then a user turn.
std::optional<std::string> new_part(std::size_t sent_count,
                                    const std::vector<model::Turn>& request) {
  if (!std::holds_alternative<model::Turn::User>(request.back().value)) return std::nullopt;
  std::vector<std::string> pieces;
  for (std::size_t i = sent_count; i + 1 < request.size(); ++i) {
    if (!std::holds_alternative<model::Turn::Context>(request[i].value)) return std::nullopt;
    pieces.push_back(render_turn(request[i]));
  }
  pieces.push_back(bare_text(request.back()));
  return fmt::format("{}", fmt::join(pieces, "\n\n"));
}

}  // namespace

std::string render_turns(std::span<const model::Turn> turns) {
  std::string text;
  for (std::size_t i = 0; i < turns.size(); ++i) {
    if (i > 0) text += "\n\n";
    text += render_turn(turns[i]);
  }
  return text;
}

std::string render_cli_prompt(const std::vector<model::Turn>& turns) {
  if (turns.empty()) return {};
  if (turns.size() == 1) return bare_text(turns.front());
  return fmt::format(
      "<conversation>\n{}\n</conversation>\n\n<latest_user_message>\n{}\n</latest_user_message>",
      render_turns(std::span(turns).first(turns.size() - 1)), bare_text(turns.back()));
}

CliTranscript build_cli_transcript(const std::optional<std::vector<model::Turn>>& sent,
                                   const std::vector<model::Turn>& request) {
  const CliTranscript full{CliTranscript::Full{render_cli_prompt(request)}};
  if (!sent || sent->size() >= request.size()) return full;
  for (std::size_t i = 0; i < sent->size(); ++i) {
    if (!same_turn((*sent)[i], request[i])) return full;
  }
  if (auto text = new_part(sent->size(), request)) {
    return CliTranscript{CliTranscript::Incremental{std::move(*text)}};
  }
  return full;
}

}  // namespace ramifex::model
