// The system's open dialog (GtkFileChooserNative) as a folder or single-file picker.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtk/gtk.h>

namespace ramifex::dialogs {

struct FileFilter {
  std::string name;
  std::vector<std::string> extensions;  // without the dot
};

struct OpenDialogOptions {
  bool directory = false;
  std::string title;
  std::optional<std::string> start_folder;
  std::vector<FileFilter> filters;
  bool can_create_folders = false;
};

// Shows the dialog modal to `parent` and calls `done` on the main thread with the chosen
// path, or nothing when the user cancels. Main thread only.
void show_open_dialog(GtkWindow* parent, const OpenDialogOptions& options,
                      std::function<void(std::optional<std::string>)> done);

}  // namespace ramifex::dialogs
