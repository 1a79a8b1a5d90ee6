// A command's arguments decoded from the page's JSON object, one at a time in the declared
// order; the first failure is the command's answer, worded as the page has always read it.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/commands/arg_records.hpp"
#include "app/commands/command_table.hpp"
#include "core/json/node.hpp"
#include "core/model/anchor.hpp"

namespace ramifex::app::commands {

using ArgValue = std::variant<std::monostate, std::string, bool, std::uint64_t, store::Frame, model::Anchor,
                              std::vector<std::string>, std::vector<store::Frame>, std::vector<store::ThreadFrame>,
                              DropTarget, model::MarkState, Theme, store::Viewport, std::map<std::string, std::string>>;

// The decoded values by key; an absent optional argument has no value.
class Arguments {
 public:
  Arguments() = default;
  void add(std::string_view key, ArgValue value) { values_.emplace_back(key, std::move(value)); }

  // The value of a required argument.
  template <class T>
  const T& get(std::string_view key) const {
    return std::get<T>(value(key));
  }
  // The value of an optional argument, or nullptr when it was absent or null.
  template <class T>
  const T* find(std::string_view key) const {
    return std::get_if<T>(&value(key));
  }

 private:
  const ArgValue& value(std::string_view key) const;

  std::vector<std::pair<std::string_view, ArgValue>> values_;
};

// The argument value as the reader's tree, without positions. Only as deep as an argument
// record reads: a value nested deeper keeps its kind and nothing else.
json::Node argument_node(const nlohmann::json& value);

// `bytes`: the call carried raw bytes instead of a JSON object. The failure is the whole
// sentence the page shows.
std::expected<Arguments, std::string> decode_arguments(const CommandSpec& command, const nlohmann::json& args,
                                                       bool bytes);

}  // namespace ramifex::app::commands
