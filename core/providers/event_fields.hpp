#pragma once
// Reading the members of a provider's event JSON without trusting its shape: a member of the
// wrong type reads as absent, never as an error.
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace ramifex::providers {

// The value at the path of object members, or null when any step is missing or not an object.
const nlohmann::json* json_at(const nlohmann::json& value, std::initializer_list<std::string_view> path);

// The string at the path, when it is one.
std::optional<std::string> string_at(const nlohmann::json& value,
                                     std::initializer_list<std::string_view> path);

// A token count: only a JSON integer of at least 0 counts (1.0, 1e3, -1 and values past
// 2^64 - 1 do not).
std::optional<std::uint64_t> count_at(const nlohmann::json& value,
                                      std::initializer_list<std::string_view> path);

}  // namespace ramifex::providers
