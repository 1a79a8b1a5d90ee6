#pragma once
// Typed reading of the positioned tree in document order, so the first error met is the one
// reported. Records know their fields: a key given twice fails, a missing required key fails
// (after the whole object was read), unknown keys are skipped, absent or null optional
// members are absent; a record may also be given as an array of its values in field order.
// Keyed maps take the later value of a repeated key.
//
//   Anchor a;
//   auto ok = read_record(node, "struct Anchor",
//                         {required("threadId", a.thread_id), required("blockId", a.block_id)});
//
// Readers of one's own types are overloads `Status read(const Node&, T&)` found by
// argument-dependent lookup, or functions passed to `required`/`optional`/`defaulted`.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/error.hpp"
#include "core/json/node.hpp"
#include "core/json/parse.hpp"
#include "core/text/instant.hpp"

namespace ramifex::json {

// Expectations as the reader words them.
inline constexpr std::string_view EXPECTING_STRING = "a string";
inline constexpr std::string_view EXPECTING_BOOLEAN = "a boolean";
inline constexpr std::string_view EXPECTING_SEQUENCE = "a sequence";
inline constexpr std::string_view EXPECTING_MAP = "a map";
inline constexpr std::string_view EXPECTING_UNIT = "unit";
inline constexpr std::string_view EXPECTING_VARIANT_IDENTIFIER = "variant identifier";
inline constexpr std::string_view EXPECTING_TIME = "an RFC 3339 formatted date and time string";

Status read(const Node& node, std::string& out);
Status read(const Node& node, bool& out);
Status read(const Node& node, std::uint8_t& out);   // "u8"
Status read(const Node& node, std::uint32_t& out);  // "u32"
Status read(const Node& node, std::uint64_t& out);  // "u64"
Status read(const Node& node, std::int32_t& out);   // "i32"
Status read(const Node& node, std::int64_t& out);   // "i64"
Status read(const Node& node, double& out);         // "f64"; integers are taken too
// An unsigned count or index, named "usize".
Status read_usize(const Node& node, std::uint64_t& out);
// An RFC 3339 text with any offset, converted to UTC; a text that does not read fails with
// the time parser's sentence.
Status read(const Node& node, text::Instant& out);

// Null reads as absent; anything else as the value.
template <class T>
Status read(const Node& node, std::optional<T>& out);

// Each element of an array, in order.
Status read_sequence(const Node& node, const std::function<Status(const Node&)>& element);
template <class T>
Status read(const Node& node, std::vector<T>& out);

// Each member of an object, in order, repeats included.
Status read_members(const Node& node, const std::function<Status(const Member&)>& member);
// A keyed map: a repeated key keeps the later value (both values must read).
template <class T>
Status read(const Node& node, std::map<std::string, T>& out);

// A unit enum word: a string naming one of `names`, or an object with that word as its one key
// and null as its value. The index of the word in `names`.
Result<std::size_t> read_variant(const Node& node, std::span<const std::string_view> names);

// An internally tagged union: an object whose member `tag` (anywhere in it, given once)
// holds a word of `names`. The index of that word; the caller then reads the variant's own
// members with read_record, which skips the tag as a key it does not know. Errors, in the
// order met: "duplicate field `{tag}`", an invalid type or "unknown variant" at the tag's
// value, "missing field `{tag}`" after the object, "invalid type: {}, expected {expecting}".
Result<std::size_t> read_tag(const Node& node, std::string_view tag,
                             std::span<const std::string_view> names, std::string_view expecting);

// One field of a record.
struct Field {
  std::string_view name;
  bool required_in_object = true;  // absent from the object: "missing field `{}`"
  bool required_in_array = true;   // beyond the end of the array form: "invalid length"
  bool null_is_absent = false;     // null reads as absent without calling `decode`
  std::function<Status(const Node&)> decode;
};

// Must be there (null is read by the field's reader, so it fails for most types).
template <class T>
Field required(std::string_view name, T& out);
template <class T, class F>
Field required(std::string_view name, T& out, F read_fn);
// Absent or null: nullopt. The array form must still reach it.
template <class T>
Field optional(std::string_view name, std::optional<T>& out);
template <class T, class F>
Field optional(std::string_view name, std::optional<T>& out, F read_fn);
// Absent (from the object, or beyond the end of the array form): `out` keeps its value.
template <class T>
Field defaulted(std::string_view name, T& out);
template <class T, class F>
Field defaulted(std::string_view name, T& out, F read_fn);

// Reads an object (or the array of its values in field order) whose reader names it
// `expecting`, e.g. "struct Anchor". Errors: "invalid type: {}, expected struct Anchor",
// "duplicate field `{}`" at the repeated key, "missing field `{}`" (the first missing in field
// order) after the object, "invalid length {}, expected struct Anchor with 2 elements", and for
// too many elements "trailing characters" (or, without positions, "invalid length {},
// expected fewer elements in array").
Status read_record(const Node& node, std::string_view expecting,
                   std::initializer_list<Field> fields);

// Parses the text and reads the value with `read(node, T&)`.
template <class T>
Result<T> decode(std::string_view text);

// ---- implementation of the templates ----

template <class T>
Status read(const Node& node, std::optional<T>& out) {
  if (node.is_null()) {
    out.reset();
    return {};
  }
  T value{};
  if (auto status = read(node, value); !status) return status;
  out = std::move(value);
  return {};
}

template <class T>
Status read(const Node& node, std::vector<T>& out) {
  out.clear();
  return read_sequence(node, [&out](const Node& element) -> Status {
    T value{};
    if (auto status = read(element, value); !status) return status;
    out.push_back(std::move(value));
    return {};
  });
}

template <class T>
Status read(const Node& node, std::map<std::string, T>& out) {
  out.clear();
  return read_members(node, [&out](const Member& member) -> Status {
    T value{};
    if (auto status = read(member.value, value); !status) return status;
    out.insert_or_assign(member.key, std::move(value));
    return {};
  });
}

namespace detail {

// A field whose reader is `read_fn(node, out)`; the flags say when it may be left out.
template <class T, class F>
Field field_reading(std::string_view name, T& out, F read_fn, bool required_in_object,
                    bool required_in_array) {
  return Field{name, required_in_object, required_in_array, false,
               [&out, read_fn](const Node& node) -> Status { return read_fn(node, out); }};
}

template <class T>
Status read_with_overload(const Node& node, T& out) {
  return read(node, out);
}

}  // namespace detail

template <class T, class F>
Field required(std::string_view name, T& out, F read_fn) {
  return detail::field_reading(name, out, read_fn, true, true);
}
template <class T>
Field required(std::string_view name, T& out) {
  return required(name, out, detail::read_with_overload<T>);
}

template <class T, class F>
Field optional(std::string_view name, std::optional<T>& out, F read_fn) {
  Field field = detail::field_reading(
      name, out,
      [read_fn](const Node& node, std::optional<T>& target) -> Status {
        T value{};
        if (auto status = read_fn(node, value); !status) return status;
        target = std::move(value);
        return {};
      },
      false, true);
  field.null_is_absent = true;
  return field;
}
template <class T>
Field optional(std::string_view name, std::optional<T>& out) {
  return optional(name, out, detail::read_with_overload<T>);
}

template <class T, class F>
Field defaulted(std::string_view name, T& out, F read_fn) {
  return detail::field_reading(name, out, read_fn, false, false);
}
template <class T>
Field defaulted(std::string_view name, T& out) {
  return defaulted(name, out, detail::read_with_overload<T>);
}

template <class T>
Result<T> decode(std::string_view text) {
  auto node = parse(text);
  if (!node) return std::unexpected(std::move(node.error()));
  T value{};
  if (auto status = read(*node, value); !status) return std::unexpected(std::move(status.error()));
  return value;
}

}  // namespace ramifex::json
