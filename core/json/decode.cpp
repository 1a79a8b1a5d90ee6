/*
 * Turns parsed nodes into typed values, returning the first error met instead of throwing. Scalar
 * readers check the node's kind and range before they write; the sequence and member readers walk
 * children in document order and stop at the first failure; read_record sends an object or array
 * to its own helper, which runs the decoder of each field. Decoders write straight into the
 * caller's variables, so after an error the fields read earlier keep their new values.
 */
#include "core/json/decode.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <limits>

namespace ramifex::json {

namespace {

constexpr std::string_view FEWER_ELEMENTS = "fewer elements in array";

// Tells a wrong kind from a number that doesn't fit: for "u8", 300 is an invalid value while a
// string or a floating number is an invalid type. The target is untouched on failure.
template <class Int>
Status read_integer(const Node& node, Int& out, std::string_view expecting) {
  using Limits = std::numeric_limits<Int>;
  switch (node.kind) {
    case Kind::unsigned_integer:
      // Compared in 64 unsigned bits before narrowing, since a cast first would turn 300 into 44
      // for an 8-bit target.
      if (node.unsigned_integer > static_cast<std::uint64_t>(Limits::max())) {
        return std::unexpected(invalid_value(node, expecting));
      }
      out = static_cast<Int>(node.unsigned_integer);
      return {};
    case Kind::negative:
      // Unsigned targets skip this test and refuse every negative number as an invalid value.
      if constexpr (Limits::is_signed) {
        if (node.integer >= static_cast<std::int64_t>(Limits::min())) {
          out = static_cast<Int>(node.integer);
          return {};
        }
      }
      return std::unexpected(invalid_value(node, expecting));
    default:
      return std::unexpected(invalid_type(node, expecting));
  }
}

// The count is that of the record's fields, not of the elements received.
std::string length_expectation(std::string_view expecting, std::size_t count) {
  return fmt::format("{} with {} element{}", expecting, count, count == 1 ? "" : "s");
}

// Members are taken in document order, so a bad value or a repeat is reported before any missing
// field. Unknown keys are skipped before the repeat check and may occur more than once.
Status read_record_object(const Node& node, std::initializer_list<Field> fields) {
  std::vector<bool> seen(fields.size(), false);
  for (const Member& member : node.members) {
    std::size_t index = 0;
    const Field* field = nullptr;
    for (const Field& candidate : fields) {
      if (candidate.name == member.key) {
        field = &candidate;
        break;
      }
      ++index;
    }
    if (field == nullptr) continue;
    if (seen[index]) return std::unexpected(duplicate_field(field->name, member.key_end));
    // Marked before the null test, so a null counts as given: the same key after it is still a
    // duplicate.
    seen[index] = true;
    if (field->null_is_absent && member.value.is_null()) continue;
    if (auto status = field->decode(member.value); !status) return status;
  }
  // Walks the fields in declared order, so the first one missing there is named, whatever the
  // order of the members.
  std::size_t index = 0;
  for (const Field& field : fields) {
    if (!seen[index++] && field.required_in_object) {
      return std::unexpected(missing_field(field.name, node.end));
    }
  }
  return {};
}

// Elements are matched to fields by position alone. Surplus elements are looked at only after
// every field was read, so a bad element is reported first.
Status read_record_array(const Node& node, std::string_view expecting,
                         std::initializer_list<Field> fields) {
  std::size_t index = 0;
  for (const Field& field : fields) {
    if (index < node.items.size()) {
      const Node& item = node.items[index];
      if (!(field.null_is_absent && item.is_null())) {
        if (auto status = field.decode(item); !status) return status;
      }
    } else if (field.required_in_array) {
      // The index equals the number of elements present: one element for a record of two required
      // fields gives length 1, expected "with 2 elements".
      return std::unexpected(
          invalid_length(index, length_expectation(expecting, fields.size()), node.end));
    }
    ++index;
  }
  if (node.items.size() > fields.size()) {
    // Without a known position the error gives the full element count; with one, it points at the
    // first surplus element.
    if (!node.end.known()) {
      return std::unexpected(invalid_length(node.items.size(), FEWER_ELEMENTS, node.end));
    }
    return std::unexpected(
        Error{std::string(TRAILING_CHARACTERS), next_byte(node.items[fields.size()].begin)});
  }
  return {};
}

}  // namespace

Status read(const Node& node, std::string& out) {
  if (!node.is_string()) return std::unexpected(invalid_type(node, EXPECTING_STRING));
  out = node.string;
  return {};
}

Status read(const Node& node, bool& out) {
  if (node.kind != Kind::boolean) return std::unexpected(invalid_type(node, EXPECTING_BOOLEAN));
  out = node.boolean;
  return {};
}

Status read(const Node& node, std::uint8_t& out) { return read_integer(node, out, "u8"); }
Status read(const Node& node, std::uint32_t& out) { return read_integer(node, out, "u32"); }
Status read(const Node& node, std::uint64_t& out) { return read_integer(node, out, "u64"); }
// Same range as the 64-bit reader above; only the type name in the errors differs.
Status read_usize(const Node& node, std::uint64_t& out) { return read_integer(node, out, "usize"); }
Status read(const Node& node, std::int32_t& out) { return read_integer(node, out, "i32"); }
Status read(const Node& node, std::int64_t& out) { return read_integer(node, out, "i64"); }

// Integers beyond 2^53 in size may be rounded, as a double can't hold them all exactly.
Status read(const Node& node, double& out) {
  switch (node.kind) {
    case Kind::floating: out = node.floating; return {};
    case Kind::negative: out = static_cast<double>(node.integer); return {};
    case Kind::unsigned_integer: out = static_cast<double>(node.unsigned_integer); return {};
    default: return std::unexpected(invalid_type(node, "f64"));
  }
}

Status read(const Node& node, text::Instant& out) {
  if (!node.is_string()) return std::unexpected(invalid_type(node, EXPECTING_TIME));
  auto instant = text::parse_rfc3339(node.string);
  if (!instant) return std::unexpected(custom(node, std::move(instant.error())));
  out = *instant;
  return {};
}

Status read_sequence(const Node& node, const std::function<Status(const Node&)>& element) {
  if (!node.is_array()) return std::unexpected(invalid_type(node, EXPECTING_SEQUENCE));
  for (const Node& item : node.items) {
    if (auto status = element(item); !status) return status;
  }
  return {};
}

Status read_members(const Node& node, const std::function<Status(const Member&)>& member) {
  if (!node.is_object()) return std::unexpected(invalid_type(node, EXPECTING_MAP));
  for (const Member& each : node.members) {
    if (auto status = member(each); !status) return status;
  }
  return {};
}

// Returns the index of the first equal name; the comparison is exact, including case.
Result<std::size_t> read_variant(const Node& node, std::span<const std::string_view> names) {
  const auto lookup = [names](std::string_view word, Position position) -> Result<std::size_t> {
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (names[i] == word) return i;
    }
    return std::unexpected(unknown_variant(word, names, position));
  };
  if (node.is_string()) return lookup(node.string, node.end);
  if (node.is_object() && node.members.size() == 1) {
    const Member& member = node.members.front();
    auto index = lookup(member.key, member.key_end);
    // The key is looked up first, so an unknown word is reported even when its value is also
    // wrong.
    if (index && !member.value.is_null()) {
      return std::unexpected(invalid_type(member.value, EXPECTING_UNIT));
    }
    return index;
  }
  // Neither a word nor a one-key object: the reader expected a value of another shape.
  const Position position = node.is_object() ? node.end : next_byte(node.begin);
  return std::unexpected(Error{"expected value", position});
}

// The scan goes on after a match to catch a second tag, which is refused before its value is
// looked at. An unknown word in the first tag ends the scan at once, so a later repeat goes
// unreported.
Result<std::size_t> read_tag(const Node& node, std::string_view tag,
                             std::span<const std::string_view> names, std::string_view expecting) {
  if (!node.is_object()) return std::unexpected(invalid_type(node, expecting));
  std::optional<std::size_t> found;
  for (const Member& member : node.members) {
    if (member.key != tag) continue;
    if (found) return std::unexpected(duplicate_field(tag, member.key_end));
    if (!member.value.is_string()) {
      return std::unexpected(invalid_type(member.value, EXPECTING_VARIANT_IDENTIFIER));
    }
    const auto at = std::find(names.begin(), names.end(), member.value.string);
    if (at == names.end()) {
      return std::unexpected(unknown_variant(member.value.string, names, member.value.end));
    }
    found = static_cast<std::size_t>(at - names.begin());
  }
  if (!found) return std::unexpected(missing_field(tag, node.end));
  return *found;
}

Status read_record(const Node& node, std::string_view expecting,
                   std::initializer_list<Field> fields) {
  if (node.is_object()) return read_record_object(node, fields);
  if (node.is_array()) return read_record_array(node, expecting, fields);
  return std::unexpected(invalid_type(node, expecting));
}

}  // namespace ramifex::json
