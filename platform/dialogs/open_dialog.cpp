#include "platform/dialogs/open_dialog.hpp"

#include <memory>

namespace ramifex::dialogs {
namespace {

using Done = std::function<void(std::optional<std::string>)>;

void on_response(GtkNativeDialog* dialog, int response, gpointer data) {
  std::unique_ptr<Done> done(static_cast<Done*>(data));
  std::optional<std::string> path;
  if (response == GTK_RESPONSE_ACCEPT) {
    if (char* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
      path = name;
      g_free(name);
    }
  }
  g_object_unref(dialog);
  (*done)(std::move(path));
}

}  // namespace

void show_open_dialog(GtkWindow* parent, const OpenDialogOptions& options,
                      std::function<void(std::optional<std::string>)> done) {
  auto action = options.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN;
  GtkFileChooserNative* dialog =
      gtk_file_chooser_native_new(options.title.c_str(), parent, action, nullptr, nullptr);
  auto* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_select_multiple(chooser, FALSE);
  gtk_file_chooser_set_create_folders(chooser, options.can_create_folders);
  if (options.start_folder) gtk_file_chooser_set_current_folder(chooser, options.start_folder->c_str());
  for (const auto& filter : options.filters) {
    GtkFileFilter* gtk_filter = gtk_file_filter_new();
    gtk_file_filter_set_name(gtk_filter, filter.name.c_str());
    for (const auto& extension : filter.extensions) {
      gtk_file_filter_add_pattern(gtk_filter, ("*." + extension).c_str());
    }
    gtk_file_chooser_add_filter(chooser, gtk_filter);
  }
  // Transient for the window but not modal: GTK makes a modal chooser that goes through the
  // desktop portal hold an input grab on the whole application, under which the web view's
  // page counts as unresponsive.
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), FALSE);
  g_signal_connect(dialog, "response", G_CALLBACK(on_response), new Done(std::move(done)));
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

}  // namespace ramifex::dialogs
