/*
 * Turns GTK's drag signals on the web view into page events for files dragged in from other
 * programs. Each handler first filters out other drags, then reports to a sequence object attached
 * to the view, which decides what the page hears and when the URI list must be requested. The list
 * arrives later through the data signal. Signals left unstopped go on to WebKit's own handling.
 */
#include "platform/shell/file_drops.hpp"

#include <gtk/gtk.h>

#include "platform/shell/file_drops_sequence.hpp"

namespace ramifex::shell {
namespace {

// The view's drag state; the order of what the page hears is the sequence's.
struct DropState {
  explicit DropState(std::shared_ptr<PageQueue> queue)
      : sequence([queue = std::move(queue)](std::string_view event, const nlohmann::json& payload) {
          queue->push_event(event, payload);
        }) {}
  ~DropState() {
    // The idle callback holds a raw pointer to this state, so it must not outlive it.
    if (pending_leave) g_source_remove(pending_leave);
  }
  FileDropsSequence sequence;
  guint pending_leave = 0;
};

// Set by `install_file_drops` before the handlers are connected, so they use the result without a
// null check.
DropState* state_of(GtkWidget* widget) {
  return static_cast<DropState*>(g_object_get_data(G_OBJECT(widget), "ramifex-file-drops"));
}

// A drag from another program that carries a URI list; the page's own drags carry a
// source widget and stay WebKit's.
bool is_file_drag(GdkDragContext* context) {
  if (gtk_drag_get_source_widget(context)) return false;
  GdkAtom uri_list = gdk_atom_intern_static_string("text/uri-list");
  for (GList* target = gdk_drag_context_list_targets(context); target; target = target->next) {
    if (GDK_POINTER_TO_ATOM(target->data) == uri_list) return true;
  }
  return false;
}

void request_uris(GtkWidget* widget, GdkDragContext* context, guint time) {
  gtk_drag_get_data(widget, context, gdk_atom_intern_static_string("text/uri-list"), time);
}

nlohmann::json position_in(GtkWidget* widget, int x, int y) {
  return physical_position(x, y, gtk_widget_get_scale_factor(widget));
}

gboolean on_motion(GtkWidget* widget, GdkDragContext* context, int x, int y, guint time, gpointer) {
  if (!is_file_drag(context)) return FALSE;
  // The sequence answers true when it needs the URI list; the request returns at once and the data
  // reaches `on_data`.
  if (state_of(widget)->sequence.motion(position_in(widget, x, y))) request_uris(widget, context, time);
  gdk_drag_status(context, GDK_ACTION_COPY, time);
  return TRUE;
}

// GTK announces a leave just before every drop, so the leave settles a turn of the loop later.
void on_leave(GtkWidget* widget, GdkDragContext* context, guint, gpointer) {
  if (!is_file_drag(context)) return;
  // Handlers connected here run before the widget class's own, so stopping the signal keeps this
  // leave from WebKit.
  g_signal_stop_emission_by_name(widget, "drag-leave");
  DropState* state = state_of(widget);
  state->sequence.leave();
  // One scheduled callback is enough, however many leaves come before it runs.
  if (state->pending_leave) return;
  state->pending_leave = g_idle_add(
      [](gpointer data) -> gboolean {
        auto* s = static_cast<DropState*>(data);
        // Cleared first because returning G_SOURCE_REMOVE ends the source; the destructor must not
        // remove an id that is gone.
        s->pending_leave = 0;
        s->sequence.leave_settled();
        return G_SOURCE_REMOVE;
      },
      state);
}

gboolean on_drop(GtkWidget* widget, GdkDragContext* context, int x, int y, guint time, gpointer) {
  if (!is_file_drag(context)) return FALSE;
  if (state_of(widget)->sequence.drop(position_in(widget, x, y))) request_uris(widget, context, time);
  return TRUE;
}

void on_data(GtkWidget* widget, GdkDragContext* context, int, int, GtkSelectionData* data, guint, guint time,
             gpointer) {
  if (!is_file_drag(context)) return;
  const guchar* bytes = gtk_selection_data_get_data(data);
  int length = gtk_selection_data_get_length(data);
  // A failed transfer has null data or a negative length and is passed on as an empty list.
  std::string_view list = bytes && length > 0 ? std::string_view(reinterpret_cast<const char*>(bytes), length) : "";
  auto taken = state_of(widget)->sequence.data(list);
  // Data the sequence did not ask for stays unstopped, so WebKit still receives it.
  if (taken == FileDropsSequence::Data::kNotOurs) return;
  g_signal_stop_emission_by_name(widget, "drag-data-received");
  // Only a drop finishes the drag; data fetched during motion must leave it running. FALSE tells
  // the source not to delete its files.
  if (taken == FileDropsSequence::Data::kDropped) gtk_drag_finish(context, TRUE, FALSE, time);
}

}  // namespace

std::vector<std::string> paths_from_uri_list(std::string_view uri_list) {
  std::vector<std::string> paths;
  while (!uri_list.empty()) {
    auto end = uri_list.find('\n');
    std::string line(uri_list.substr(0, end));
    // With no newline left, the rest becomes empty and the loop ends after this line.
    uri_list = end == std::string_view::npos ? std::string_view() : uri_list.substr(end + 1);
    // URI lists end lines with CRLF, so the carriage return is cut off; blank lines and "#"
    // comments are then skipped.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line.front() == '#') continue;
    // A file on another host would otherwise read as the local file of the same path.
    gchar* host = nullptr;
    if (char* path = g_filename_from_uri(line.c_str(), &host, nullptr)) {
      if (host == nullptr || g_ascii_strcasecmp(host, "localhost") == 0) paths.emplace_back(path);
      g_free(path);
    }
    g_free(host);
  }
  return paths;
}

// GTK reports logical pixels: at scale 2, the point (10, 20) becomes (20, 40).
nlohmann::json physical_position(double x, double y, int scale) { return {{"x", x * scale}, {"y", y * scale}}; }

void install_file_drops(WebKitWebView* view, std::shared_ptr<PageQueue> queue) {
  // The view owns the state from here on and deletes it when it is finalized or the key is set
  // again.
  g_object_set_data_full(G_OBJECT(view), "ramifex-file-drops", new DropState(std::move(queue)),
                         [](gpointer p) { delete static_cast<DropState*>(p); });
  g_signal_connect(view, "drag-motion", G_CALLBACK(on_motion), nullptr);
  g_signal_connect(view, "drag-leave", G_CALLBACK(on_leave), nullptr);
  g_signal_connect(view, "drag-drop", G_CALLBACK(on_drop), nullptr);
  g_signal_connect(view, "drag-data-received", G_CALLBACK(on_data), nullptr);
}

}  // namespace ramifex::shell
