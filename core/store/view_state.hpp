#pragma once
// "view-state.json" in the application's data folder: whether the thread map is open, and
// the camera of each canvas's map keyed by the canvas folder's canonical path. A file that
// cannot be read is ignored as a whole.
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <mutex>
#include <string>
#include <string_view>

namespace ramifex::store {

inline constexpr std::string_view VIEW_STATE_FILE = "view-state.json";

struct Viewport {
  double x = 0;
  double y = 0;
  double zoom = 0;
  bool operator==(const Viewport&) const = default;
};

struct ViewStateFile {
  bool map_open = true;
  std::map<std::string, Viewport> viewports;  // by canvas key
  bool operator==(const ViewStateFile&) const = default;
};

// Sets the main window's title; the application passes its own, tests a recorder.
using SetWindowTitle = std::function<void(std::string_view title)>;

// The defaults (map open, no viewports) whenever the file does not read whole.
ViewStateFile load_view_state(const std::filesystem::path& data_folder);

// The canonical path of a canvas folder as text, or the path itself when it cannot be
// resolved (bytes that are not UTF-8 replaced).
std::string viewport_key(const std::filesystem::path& canvas_folder);

// Writes the file through a temporary of its own, synced before the rename. The error is
// "Couldn't save the view: {}".
std::expected<void, std::string> save_view_state(const std::filesystem::path& data_folder,
                                                 const ViewStateFile& state);

// Held by every change of the file from before it reads the file until its new content is in
// place, so that overlapping changes never lose one another. Taken last: nothing is locked
// while it is held.
std::mutex& view_state_lock();

// After a canvas folder moved: its entry follows to the new key (under the view-state lock),
// then the window title is set in every case.
void move_view_state_entry(const SetWindowTitle& set_title, const std::filesystem::path& data_folder,
                           const std::filesystem::path& old_folder,
                           const std::filesystem::path& new_folder, std::string_view title);

}  // namespace ramifex::store
