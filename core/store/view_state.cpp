/*
 * Loads and saves the small view-state JSON file and moves a canvas's entry when its folder
 * changes. Loading never reports an error and falls back to defaults, while saving returns a
 * message fit to show. Entries are keyed through viewport_key, so saving and looking up have to
 * build their keys the same way. move_view_state_entry combines these steps: load, rekey, save,
 * then set the title.
 */
#include "core/store/view_state.hpp"

#include <atomic>
#include <cstdio>

#include <fmt/format.h>

#include "core/json/decode.hpp"
#include "core/json/stream_writer.hpp"
#include "core/model/io_error.hpp"
#include "core/store/numbered_write.hpp"
#include "core/store/file_read.hpp"
#include "core/store/path_text.hpp"

namespace ramifex::store {

namespace fs = std::filesystem;

namespace {

// Shared by all saves in the process and atomic, so saves on different threads can draw from it
// without a lock.
std::atomic<std::uint64_t> next_temporary{0};

std::string save_failed(const model::IoError& error) {
  return fmt::format("Couldn't save the view: {}", error.to_string());
}

json::Status read_viewport(const json::Node& node, Viewport& out) {
  return json::read_record(node, "struct Viewport",
                           {json::required("x", out.x), json::required("y", out.y),
                            json::required("zoom", out.zoom)});
}

json::Status read_view_state(const json::Node& node, ViewStateFile& out) {
  // A canvas key given twice keeps its later viewport, and one bad viewport fails the whole file.
  auto viewports = [](const json::Node& value, std::map<std::string, Viewport>& map) {
    map.clear();
    return json::read_members(value, [&map](const json::Member& member) -> json::Status {
      Viewport viewport;
      if (auto status = read_viewport(member.value, viewport); !status) return status;
      map.insert_or_assign(member.key, viewport);
      return {};
    });
  };
  return json::read_record(node, "struct ViewStateFile",
                           {json::defaulted("mapOpen", out.map_open),
                            json::defaulted("viewports", out.viewports, viewports)});
}

std::string view_state_text(const ViewStateFile& state) {
  std::string text;
  json::StreamWriter out(text, json::StreamWriter::Style::Pretty);
  out.begin_object();
  out.key("mapOpen");
  out.boolean(state.map_open);
  out.key("viewports");
  out.begin_object();
  for (const auto& [key, viewport] : state.viewports) {
    out.key(key);
    out.begin_object();
    out.key("x");
    out.number(viewport.x);
    out.key("y");
    out.number(viewport.y);
    out.key("zoom");
    out.number(viewport.zoom);
    out.end_object();
  }
  out.end_object();
  out.end_object();
  // The writer appends to text, so the final line feed can only be added after the outer object is
  // closed.
  text.push_back('\n');
  return text;
}

}  // namespace

ViewStateFile load_view_state(const fs::path& data_folder) {
  auto text = read_text_file(data_folder / VIEW_STATE_FILE);
  if (!text) return {};
  auto node = json::parse(*text);
  if (!node) return {};
  ViewStateFile state;
  // Returns fresh defaults instead of state, which a failed read may have left partly filled.
  if (!read_view_state(*node, state)) return {};
  return state;
}

std::string viewport_key(const fs::path& canvas_folder) {
  std::error_code error;
  // The error_code overload reports a missing folder without throwing, and the path as given then
  // serves as the key.
  const fs::path canonical = fs::canonical(canvas_folder, error);
  return path_text(error ? canvas_folder : canonical);
}

std::expected<void, std::string> save_view_state(const fs::path& data_folder,
                                                 const ViewStateFile& state) {
  std::error_code error;
  // An existing folder is not an error here, so only a real failure to create it stops the save.
  fs::create_directories(data_folder, error);
  if (error) return std::unexpected(save_failed(model::IoError::from_errno(error.value())));

  const fs::path target = data_folder / VIEW_STATE_FILE;
  auto written = write_atomic_numbered(target, view_state_text(state), next_temporary);
  if (!written) return std::unexpected(save_failed(written.error()));
  return {};
}

void move_view_state_entry(const SetWindowTitle& set_title, const fs::path& data_folder,
                           const fs::path& old_folder, const fs::path& new_folder,
                           std::string_view title) {
  ViewStateFile state = load_view_state(data_folder);
  // The old path is tried as written first, since a moved folder may no longer resolve. The second
  // lookup helps when it still does and the canonical text differs, for example through a symbolic
  // link.
  auto entry = state.viewports.find(path_text(old_folder));
  if (entry == state.viewports.end()) entry = state.viewports.find(viewport_key(old_folder));
  if (entry != state.viewports.end()) {
    // The viewport is copied because erase invalidates the iterator. Erasing before inserting also
    // matters: if both keys are equal, the reverse order would delete the entry just written.
    const Viewport viewport = entry->second;
    state.viewports.erase(entry);
    state.viewports.insert_or_assign(viewport_key(new_folder), viewport);
    // A failed save is only printed, so the title below is still set.
    if (auto saved = save_view_state(data_folder, state); !saved) {
      std::fprintf(stderr, "%s\n", saved.error().c_str());
    }
  }
  set_title(title);
}

}  // namespace ramifex::store
