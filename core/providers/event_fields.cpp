/*
 * Walks a path of object members and hands back the value only if it has the wanted type; json_at
 * does the walking for the two typed readers.
 */
#include "core/providers/event_fields.hpp"

#include <nlohmann/json.hpp>

namespace ramifex::providers {

// The pointer leads into the given value and is valid only while that lives unchanged. An empty
// path gives the value itself.
const nlohmann::json* json_at(const nlohmann::json& value, std::initializer_list<std::string_view> path) {
  const nlohmann::json* at = &value;
  for (std::string_view key : path) {
    // For {"a":5} and the path "a", "b", the walk reaches 5 and stops here.
    if (!at->is_object()) return nullptr;
    auto it = at->find(key);
    if (it == at->end()) return nullptr;
    at = &*it;
  }
  return at;
}

std::optional<std::string> string_at(const nlohmann::json& value,
                                     std::initializer_list<std::string_view> path) {
  const nlohmann::json* at = json_at(value, path);
  if (at == nullptr || !at->is_string()) return std::nullopt;
  return at->get<std::string>();
}

std::optional<std::uint64_t> count_at(const nlohmann::json& value,
                                      std::initializer_list<std::string_view> path) {
  const nlohmann::json* at = json_at(value, path);
  // The parser keeps every non-negative integer that fits as unsigned; negative ones are
  // signed and larger ones are floats.
  if (at == nullptr || !at->is_number_unsigned()) return std::nullopt;
  return at->get<std::uint64_t>();
}

}  // namespace ramifex::providers
