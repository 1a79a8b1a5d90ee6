// The provider commands: read the list, check every provider again, wait for the start-up
// check, save or remove the API key of an HTTP provider, and sign in to a command-line agent
// or cancel that sign-in.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "app/commands/command_call.hpp"

namespace ramifex::app::commands {

inline constexpr std::string_view kPasteAKeyFirst = "Paste a key first.";

// "\"{}\" doesn't take an API key." with the id as given.
std::string takes_no_api_key_message(std::string_view provider);
// "{} rejected that key." with the provider's display name.
std::string key_rejected_message(std::string_view label);
// "Saved, but couldn't reach {} to check it: {}"
std::string saved_unchecked_notice(std::string_view label, std::string_view reason);

// {"statuses":…,"notice":…} in that order, from the list's JSON text; null without a notice.
std::string api_key_result_json(std::string_view statuses_json, const std::optional<std::string>& notice);

// Whether the id names a provider that takes an API key (byte for byte).
bool takes_api_key(std::string_view provider);

void register_provider_commands(CommandBodies& bodies);

}  // namespace ramifex::app::commands
