/*
 * Converts the manifest to and from JSON and saves it in the canvas folder. Writing nests from the
 * manifest to the settings of each thread, and saving wraps that in the pretty file text. Reading
 * declares the fields of each record and fails on a bad required one, but the four window numbers
 * go through lenient_i32, which turns an unusable value into an absent one.
 */
#include "core/store/manifest_file.hpp"

#include <cmath>
#include <limits>

#include "core/store/canvas_file.hpp"

namespace ramifex::store {

void write_thread_ui(json::StreamWriter& out, const model::ThreadUi& ui) {
  out.begin_object();
  out.key("color");
  out.string(ui.color);
  out.key("collapsed");
  out.boolean(ui.collapsed);
  if (ui.group) {
    out.key("group");
    out.string(*ui.group);
  }
  // Pointers to the optionals let one loop write all four in a fixed order. The test below is for
  // presence, so a coordinate of 0 is still written.
  const std::pair<std::string_view, const std::optional<std::int32_t>*> numbers[] = {
      {"x", &ui.x}, {"y", &ui.y}, {"w", &ui.w}, {"h", &ui.h}};
  for (const auto& [name, value] : numbers) {
    if (!*value) continue;
    out.key(name);
    out.integer(**value);
  }
  out.end_object();
}

void write_manifest(json::StreamWriter& out, const model::Manifest& manifest) {
  out.begin_object();
  out.key("format");
  out.unsigned_integer(manifest.format);
  out.key("name");
  out.string(manifest.name);
  out.key("threadOrder");
  out.begin_array();
  for (const std::string& id : manifest.thread_order) out.string(id);
  out.end_array();
  out.key("ui");
  out.begin_object();
  for (const auto& [id, ui] : manifest.ui) {
    out.key(id);
    write_thread_ui(out, ui);
  }
  out.end_object();
  out.end_object();
}

std::string manifest_file_text(const model::Manifest& manifest) {
  return pretty_file_text([&](json::StreamWriter& out) { write_manifest(out, manifest); });
}

std::optional<std::int32_t> lenient_i32(const json::Node& node) {
  double value = 0;
  switch (node.kind) {
    case json::Kind::negative: value = static_cast<double>(node.integer); break;
    case json::Kind::unsigned_integer: value = static_cast<double>(node.unsigned_integer); break;
    case json::Kind::floating: value = node.floating; break;
    default: return std::nullopt;
  }
  // -2.5 becomes -3. Rounding comes before the range test, so 2147483647.4 is kept as 2147483647,
  // while 2147483647.5 rounds to 2147483648 and is dropped.
  const double rounded = std::round(value);  // halves away from zero
  // Converting a double outside the target's range is undefined, so the cast is reached only after
  // this test. NaN needs isfinite, as both comparisons are false for it.
  if (!std::isfinite(rounded) || rounded < std::numeric_limits<std::int32_t>::min() ||
      rounded > std::numeric_limits<std::int32_t>::max()) {
    return std::nullopt;
  }
  return static_cast<std::int32_t>(rounded);
}

std::expected<void, model::CoreError> save_manifest(const model::Canvas& canvas) {
  return save_canvas_file(canvas.path / MANIFEST_FILE, manifest_file_text(canvas.manifest));
}

std::expected<void, model::CoreError> raise_to_format_2(model::Canvas& canvas) {
  // Any other format returns success without touching the file, so calling this before each such
  // change costs one comparison.
  if (canvas.manifest.format != 1) return {};
  canvas.manifest.format = 2;
  return save_manifest(canvas);
}

}  // namespace ramifex::store

namespace ramifex::json {

namespace {

// Present in the array form, optional in an object, and never a reason to fail.
Field lenient(std::string_view name, std::optional<std::int32_t>& out) {
  // The callback returns success whatever the node holds and overwrites the field, so text in
  // place of a number leaves it empty. It keeps a reference to the field, which must outlive the
  // read.
  return Field{name, false, true, false, [&out](const Node& node) -> Status {
                 out = store::lenient_i32(node);
                 return {};
               }};
}

}  // namespace

Status read(const Node& node, model::ThreadUi& out) {
  return read_record(node, "struct ThreadUi",
                     {required("color", out.color), required("collapsed", out.collapsed),
                      optional("group", out.group), lenient("x", out.x), lenient("y", out.y),
                      lenient("w", out.w), lenient("h", out.h)});
}

Status read(const Node& node, model::Manifest& out) {
  return read_record(node, "struct Manifest",
                     {required("format", out.format), required("name", out.name),
                      required("threadOrder", out.thread_order), required("ui", out.ui)});
}

}  // namespace ramifex::json
