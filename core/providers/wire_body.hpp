#pragma once
// Request bodies of the HTTP providers: compact JSON whose object members come out in byte
// order of their keys, and the thread's turns as role/content messages.
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/model/turn.hpp"

namespace ramifex::providers {

// Compact text; invalid UTF-8 in a string becomes U+FFFD rather than failing the request.
std::string wire_json(const nlohmann::json& body);

// One {"content", "role"} object per turn, in order: user and assistant turns as they are, a
// context turn as a user message holding the rendered context element. Nothing is merged.
nlohmann::json turn_messages(const std::vector<model::Turn>& turns);

}  // namespace ramifex::providers
