#pragma once
// The single prompt text that a command-line agent takes for one reply: the whole
// conversation for a fresh session, or only what is new for a session that still holds it.
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "core/model/transcript.hpp"
#include "core/model/turn.hpp"

namespace ramifex::model {

struct CliTranscript {
  // The text to send into a live session that already holds the earlier turns.
  struct Incremental {
    std::string text;
    bool operator==(const Incremental&) const = default;
  };
  // The whole prompt, for a session that starts fresh.
  struct Full {
    std::string text;
    bool operator==(const Full&) const = default;
  };

  std::variant<Incremental, Full> value;
  bool operator==(const CliTranscript&) const = default;
};

// Each turn through render_turn, joined by "\n\n"; empty for no turns.
std::string render_turns(std::span<const model::Turn> turns);

// Empty for no turns; a single turn's bare text; otherwise the earlier turns inside
// <conversation> and the last turn's bare text inside <latest_user_message>.
std::string render_cli_prompt(const std::vector<model::Turn>& turns);

// Incremental when the request starts with the turns already sent (compared word by word),
// continues with context turns only and ends with a user turn; Full otherwise.
CliTranscript build_cli_transcript(const std::optional<std::vector<model::Turn>>& sent,
                                   const std::vector<model::Turn>& request);

}  // namespace ramifex::model
