/*
 * Turns the page's JSON arguments into the typed values a command body reads. `decode_arguments`
 * walks the command's declared arguments in order; each value found is copied by `to_node` into
 * the reader's tree, and `read_value` picks the reader for its declared type. A failure at any
 * step ends the walk with one sentence that names the argument and the command.
 */
#include "app/commands/arguments.hpp"

#include <fmt/format.h>

#include "core/json/anchor.hpp"

namespace ramifex::app::commands {

namespace {

// Deeper than any argument record looks (a frame list: list, frame, coordinate).
constexpr int kReadDepth = 8;

json::Node to_node(const nlohmann::json& value, int depth) {
  json::Node node;
  switch (value.type()) {
    case nlohmann::json::value_t::boolean:
      node.kind = json::Kind::boolean;
      node.boolean = value.get<bool>();
      break;
    case nlohmann::json::value_t::number_integer:
      // The sign decides the kind, not the storage type: -3 becomes `negative`, while a 3 held as
      // signed becomes `unsigned_integer`, like one held as unsigned.
      if (value.get<std::int64_t>() < 0) {
        node.kind = json::Kind::negative;
        node.integer = value.get<std::int64_t>();
      } else {
        node.kind = json::Kind::unsigned_integer;
        node.unsigned_integer = value.get<std::uint64_t>();
      }
      break;
    case nlohmann::json::value_t::number_unsigned:
      node.kind = json::Kind::unsigned_integer;
      node.unsigned_integer = value.get<std::uint64_t>();
      break;
    case nlohmann::json::value_t::number_float:
      node.kind = json::Kind::floating;
      node.floating = value.get<double>();
      break;
    case nlohmann::json::value_t::string:
      node.kind = json::Kind::string;
      node.string = value.get_ref<const std::string&>();
      break;
    case nlohmann::json::value_t::array:
      node.kind = json::Kind::array;
      // The value itself is depth 0, so containers at depths 0 to 7 are filled; one at depth 8
      // keeps its kind but looks empty to a reader. This also bounds the recursion for deeply
      // nested input.
      if (depth < kReadDepth) {
        node.items.reserve(value.size());
        for (const auto& item : value) node.items.push_back(to_node(item, depth + 1));
      }
      break;
    case nlohmann::json::value_t::object:
      node.kind = json::Kind::object;
      if (depth < kReadDepth) {
        node.members.reserve(value.size());
        for (const auto& [key, item] : value.items()) node.members.push_back({key, {}, to_node(item, depth + 1)});
      }
      break;
    default:  // null, and the binary form the page never sends
      break;
  }
  return node;
}

template <class T, class Read>
json::Result<ArgValue> read_as(const json::Node& node, Read read) {
  T value{};
  if (auto status = read(node, value); !status) return std::unexpected(std::move(status.error()));
  return ArgValue(std::move(value));
}

template <class T>
json::Result<ArgValue> read_plain(const json::Node& node) {
  return read_as<T>(node, [](const json::Node& n, T& out) { return json::read(n, out); });
}

template <class T, class Read>
json::Result<ArgValue> read_list(const json::Node& node, Read read_element) {
  // Elements gather here and leave only when the whole sequence was read; after a failure the
  // partial list is dropped.
  std::vector<T> list;
  auto status = json::read_sequence(node, [&](const json::Node& element) -> json::Status {
    T value{};
    if (auto read = read_element(element, value); !read) return read;
    list.push_back(std::move(value));
    return {};
  });
  if (!status) return std::unexpected(std::move(status.error()));
  return ArgValue(std::move(list));
}

json::Result<ArgValue> read_value(ArgType type, const json::Node& node) {
  switch (type) {
    case ArgType::Text:
    // The optional types share the reader of the required ones because `decode_arguments` has
    // already dealt with absent and null.
    case ArgType::OptionalText: return read_plain<std::string>(node);
    case ArgType::Boolean: return read_plain<bool>(node);
    case ArgType::Index: return read_as<std::uint64_t>(node, json::read_usize);
    case ArgType::OptionalFrame: return read_as<store::Frame>(node, read_frame);
    case ArgType::Anchor:
    case ArgType::OptionalAnchor: return read_plain<model::Anchor>(node);
    case ArgType::TextList:
      return read_list<std::string>(node, [](const json::Node& n, std::string& out) { return json::read(n, out); });
    case ArgType::FrameList: return read_list<store::Frame>(node, read_frame);
    case ArgType::ThreadFrameList: return read_list<store::ThreadFrame>(node, read_thread_frame);
    case ArgType::DropTarget: return read_as<DropTarget>(node, read_drop_target);
    case ArgType::MarkState: return read_as<model::MarkState>(node, read_mark_state);
    case ArgType::Theme: return read_as<Theme>(node, read_theme);
    case ArgType::Viewport: return read_as<store::Viewport>(node, read_viewport);
    case ArgType::TextMap: return read_plain<std::map<std::string, std::string>>(node);
  }
  return ArgValue{};
}

bool is_optional(ArgType type) {
  // An optional type must be listed here, or its absence is answered as a missing key and its null
  // goes to the reader.
  return type == ArgType::OptionalText || type == ArgType::OptionalFrame || type == ArgType::OptionalAnchor;
}

std::string missing_key(std::string_view key, std::string_view command) {
  return fmt::format("invalid args `{}` for command `{}`: command {} missing required key {}", key, command, command,
                     key);
}

}  // namespace

const ArgValue& Arguments::value(std::string_view key) const {
  // Static because a reference is returned. It holds `std::monostate`, so for an unknown key
  // `find` of a real type gives nullptr and `get` throws `std::bad_variant_access`.
  static const ArgValue kAbsent;
  for (const auto& [name, value] : values_) {
    if (name == key) return value;
  }
  return kAbsent;
}

json::Node argument_node(const nlohmann::json& value) { return to_node(value, 0); }

std::expected<Arguments, std::string> decode_arguments(const CommandSpec& command, const nlohmann::json& args,
                                                       bool bytes) {
  Arguments decoded;
  // A command without declared arguments accepts whatever was sent, raw bytes included.
  if (command.args.empty()) return decoded;
  if (bytes) {
    const std::string_view key = command.args.front().key;
    return std::unexpected(fmt::format(
        "invalid args `{}` for command `{}`: command {} expected a value for key {} but the IPC call used a bytes payload",
        key, command.name, command.name, key));
  }
  for (const ArgSpec& arg : command.args) {
    const auto found = args.is_object() ? args.find(arg.key) : args.end();
    // Arguments that are no object count as having no keys: optional ones are empty and the first
    // required one fails. The code below dereferences `found` only once this is false.
    const bool absent = !args.is_object() || found == args.end();
    if (is_optional(arg.type) && (absent || found->is_null())) {
      decoded.add(arg.key, std::monostate{});
      continue;
    }
    if (absent) return std::unexpected(missing_key(arg.key, command.name));
    // Null for a required argument is not treated as absent; it reaches the reader like any other
    // value.
    auto value = read_value(arg.type, argument_node(*found));
    if (!value) {
      return std::unexpected(
          fmt::format("invalid args `{}` for command `{}`: {}", arg.key, command.name, value.error().text()));
    }
    decoded.add(arg.key, std::move(*value));
  }
  return decoded;
}

}  // namespace ramifex::app::commands
