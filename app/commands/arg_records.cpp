/*
 * Reads the records inside command arguments from a node tree into typed values. The frame and
 * viewport readers hand a field list to `json::read_record`; the one-word readers look the word up
 * in a name table and turn its index into an enumerator. `read_drop_target` joins both ways: the
 * index of its kind chooses which record to read next. Failures come back as a status carrying the
 * reader's error.
 */
#include "app/commands/arg_records.hpp"

#include <array>

#include <fmt/format.h>

namespace ramifex::app::commands {

namespace {

// The order is fixed by the `switch` in `read_drop_target`: 0 rail, 1 thread, 2 newThread.
constexpr std::array<std::string_view, 3> kDropTargetKinds{"rail", "thread", "newThread"};
// This table and the two below must follow the order of their enumerators, since `read_choice`
// casts the index straight to the enum.
constexpr std::array<std::string_view, 2> kDropModes{"context", "workFromText"};
constexpr std::array<std::string_view, 2> kMarkStates{"confirm", "reject"};
constexpr std::array<std::string_view, 3> kThemes{"auto", "light", "dark"};
constexpr std::size_t kFrameFields = 4;

json::Status read_coordinate(const json::Node& node, std::int32_t& out) { return json::read(node, out); }

// Inside a drop target an overlong frame array is measured against the sequence itself.
json::Status read_target_frame(const json::Node& node, store::Frame& out) {
  // Five elements give a length error of 5 against "4 elements in sequence"; shorter arrays and
  // other nodes go on to `read_frame`.
  if (node.is_array() && node.items.size() > kFrameFields) {
    return std::unexpected(json::invalid_length(node.items.size(), fmt::format("{} elements in sequence", kFrameFields),
                                                node.end));
  }
  return read_frame(node, out);
}

template <class Choice>
json::Status read_choice(const json::Node& node, std::span<const std::string_view> names, Choice& out) {
  auto index = read_unit_choice(node, names);
  if (!index) return std::unexpected(std::move(index.error()));
  out = static_cast<Choice>(*index);
  return {};
}

}  // namespace

json::Status read_frame(const json::Node& node, store::Frame& out) {
  return json::read_record(node, kFrameExpecting,
                           {json::required("x", out.x, read_coordinate), json::required("y", out.y, read_coordinate),
                            json::required("w", out.w, read_coordinate), json::required("h", out.h, read_coordinate)});
}

json::Status read_thread_frame(const json::Node& node, store::ThreadFrame& out) {
  return json::read_record(node, kThreadFrameExpecting,
                           {json::required("threadId", out.thread_id), json::required("frame", out.frame, read_frame)});
}

json::Status read_drop_target(const json::Node& node, DropTarget& out) {
  if (!node.is_object() && !node.is_array()) return std::unexpected(json::invalid_type(node, kDropTargetExpecting));
  // The array form: the kind first, then the variant's fields in order.
  const json::Node* kind = nullptr;
  json::Node fields;
  if (node.is_array()) {
    if (!node.items.empty()) kind = &node.items.front();
    fields.kind = json::Kind::array;
    // The variant's reader must not see the kind: ["thread", "t1"] leaves the kind "thread" and
    // the record ["t1"].
    if (node.items.size() > 1) fields.items.assign(node.items.begin() + 1, node.items.end());
  } else {
    kind = node.find("kind");
  }
  // Reached by an empty array as well as by an object without the key.
  if (kind == nullptr) return std::unexpected(json::missing_field("kind", node.end));
  // `read_unit_choice` would also take {"rail": null}; a kind has to be a plain string, so the
  // object form is stopped here.
  if (!kind->is_string()) return std::unexpected(json::invalid_type(*kind, json::EXPECTING_VARIANT_IDENTIFIER));
  auto index = read_unit_choice(*kind, kDropTargetKinds);
  if (!index) return std::unexpected(std::move(index.error()));
  const json::Node& record = node.is_array() ? fields : node;
  switch (*index) {
    case 0:
      // A rail carries nothing, so further fields are not looked at.
      out = DropTarget{DropTarget::Rail{}};
      return {};
    case 1: {
      DropTarget::Thread target;
      auto status = json::read_record(record, kDropTargetThreadExpecting, {json::required("threadId", target.thread_id)});
      // `out` is written only on success; a failed read leaves the caller's target as it was.
      if (status) out = DropTarget{std::move(target)};
      return status;
    }
    default: {
      DropTarget::NewThread target;
      auto status = json::read_record(
          record, kDropTargetNewThreadExpecting,
          {json::optional("frame", target.frame, read_target_frame), json::required("mode", target.mode, read_drop_mode)});
      if (status) out = DropTarget{std::move(target)};
      return status;
    }
  }
}

json::Result<std::size_t> read_unit_choice(const json::Node& node, std::span<const std::string_view> names) {
  const auto lookup = [names](std::string_view word) -> json::Result<std::size_t> {
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (names[i] == word) return i;
    }
    return std::unexpected(json::unknown_variant(word, names, {}));
  };
  if (node.is_string()) return lookup(node.string);
  if (!node.is_object()) return std::unexpected(json::invalid_type(node, "string or map"));
  if (node.members.size() != 1) return std::unexpected(json::invalid_value(node, "map with a single key"));
  const json::Member& member = node.members.front();
  // The key is looked up before the value is tested, so {"blue": 1} read as a theme fails for the
  // unknown word, and {"dark": 1} for its value.
  auto index = lookup(member.key);
  if (!index) return index;
  const json::Node& value = member.value;
  if (!value.is_null() && !(value.is_object() && value.members.empty())) {
    return std::unexpected(json::invalid_type(value, json::EXPECTING_UNIT));
  }
  return index;
}

json::Status read_drop_mode(const json::Node& node, DropMode& out) { return read_choice(node, kDropModes, out); }

json::Status read_mark_state(const json::Node& node, model::MarkState& out) {
  return read_choice(node, kMarkStates, out);
}

json::Status read_theme(const json::Node& node, Theme& out) { return read_choice(node, kThemes, out); }

json::Status read_viewport(const json::Node& node, store::Viewport& out) {
  return json::read_record(node, kViewportExpecting,
                           {json::required("x", out.x), json::required("y", out.y), json::required("zoom", out.zoom)});
}

}  // namespace ramifex::app::commands
