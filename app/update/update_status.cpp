/*
 * Turns an `UpdateStatus` into the JSON object the page receives: the serializer opens and closes
 * the object, and a visitor writes the fields of the kind held in between.
 */
#include "app/update/update_status.hpp"

#include "core/json/stream_writer.hpp"
#include "core/text/utf8.hpp"

namespace ramifex::app {

namespace {

// There is no catch-all overload, so a kind added to the variant but not here fails to compile in
// `std::visit`.
struct StatusWriter {
  json::StreamWriter& out;

  void kind(std::string_view name) {
    out.key("kind");
    out.string(name);
  }
  void text(std::string_view key, const std::string& value) {
    out.key(key);
    out.string(text::decode_utf8_lossy(value));
  }
  void flag(std::string_view key, bool value) {
    out.key(key);
    out.boolean(value);
  }

  void operator()(const UpdateIdle&) { kind("idle"); }
  void operator()(const UpdateChecking& status) {
    kind("checking");
    flag("manual", status.manual);
  }
  void operator()(const UpdateDownloading& status) {
    kind("downloading");
    text("version", status.version);
    flag("manual", status.manual);
  }
  void operator()(const UpdateReady& status) {
    kind("ready");
    text("version", status.version);
    text("notes", status.notes);
  }
  void operator()(const UpToDate& status) {
    kind("upToDate");
    text("version", status.version);
  }
  void operator()(const UpdateFailed& status) {
    kind("failed");
    text("message", status.message);
  }
};

}  // namespace

std::string serialize_update_status(const UpdateStatus& status) {
  std::string text;
  json::StreamWriter out(text, json::StreamWriter::Style::Compact);
  out.begin_object();
  // The visitor refers to `out`, so its fields land in `text`. `UpdateDownloading{"1.5.0", true}`
  // gives {"kind":"downloading","version":"1.5.0","manual":true}.
  std::visit(StatusWriter{out}, status);
  out.end_object();
  return text;
}

}  // namespace ramifex::app
