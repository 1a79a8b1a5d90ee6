/*
 * Runs the GTK application: one window with one WebKit view, its menu, its exit and its recovery
 * from a dead or frozen page. `Shell::run` registers the application and passes paths on as an
 * open request; it then returns if another process is the instance, or else enters the main loop.
 * Activate and open both go through `ensure_ready`, which makes the window and runs the set-up
 * hook once. The callbacks share one `ShellState`. `ShellHandle` posts window, menu and exit work
 * to the main loop, while its events go straight into the bridge's queue.
 */
#include "platform/shell/shell.hpp"

#include <algorithm>
#include <array>
#include <cassert>
#include <csignal>
#include <cstdio>
#include <thread>
#include <vector>

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "platform/dirs/dirs.hpp"
#include "platform/shell/content_policy.hpp"
#include "platform/shell/file_drops.hpp"
#include "platform/shell/touchpad_pinch.hpp"
#include "platform/shell/main_loop.hpp"
#include "platform/shell/page_bridge.hpp"
#include "platform/shell/page_scheme.hpp"
#include "platform/shell/page_watchdog.hpp"
#include "platform/shell/software_gl.hpp"
#include "platform/shell/window_icons.hpp"

namespace ramifex::shell {

// Main-thread state of the running shell; other threads reach it only through posts.
struct ShellState {
  // Held by reference, so the context must outlive the shell and each handle that shares this
  // state.
  const AppContext& context;
  ShellOptions options;
  MenuHandler menu_handler;
  ShellHooks hooks;
  std::unique_ptr<PageBridge> bridge;
  std::unique_ptr<PageWatchdog> watchdog{};
  GtkApplication* app = nullptr;
  // Null until `create_main_window` and again once the window is destroyed, as is `window`; code
  // that may run outside that span tests them first.
  WebKitWebView* view = nullptr;
  GtkWindow* window = nullptr;
  MenuBar menu;
  std::thread::id main_thread{};
  bool set_up = false;
  // Never reset: from then on no window is made, no page reloaded and no further exit request
  // handled.
  bool exiting = false;
  std::int32_t exit_code = 0;
};

namespace {

struct EditingItem {
  std::string_view id;
  const char* command;
};

constexpr std::array kEditingItems{
    EditingItem{kMenuUndo, WEBKIT_EDITING_COMMAND_UNDO},   EditingItem{kMenuRedo, WEBKIT_EDITING_COMMAND_REDO},
    EditingItem{kMenuCut, WEBKIT_EDITING_COMMAND_CUT},     EditingItem{kMenuCopy, WEBKIT_EDITING_COMMAND_COPY},
    EditingItem{kMenuPaste, WEBKIT_EDITING_COMMAND_PASTE}, EditingItem{kMenuSelectAll, WEBKIT_EDITING_COMMAND_SELECT_ALL},
};

// Makes the null-terminated copy that C calls need, which a string_view does not promise. The
// temporary lives to the end of the full expression, so its `c_str()` may be passed to a call but
// not kept.
std::string text(std::string_view view) { return std::string(view); }

// Only the main thread touches GTK, WebKit and this state; other threads post.
void assert_main_thread([[maybe_unused]] const ShellState& state) {
  assert(std::this_thread::get_id() == state.main_thread);
}

// Every way out comes here: the window's close button, the page closing, the menu's quit,
// SIGTERM and SIGINT, and requests of the application.
void request_exit(ShellState& state, std::optional<std::int32_t> code) {
  assert_main_thread(state);
  // A repeated request while leaving, or one that comes before the application object exists, does
  // nothing.
  if (state.exiting || !state.app) return;
  // A hook that returns true holds the exit back and the shell runs on. `exiting` is still false
  // then, so the next request asks the hook again.
  if (state.hooks.exit_requested && state.hooks.exit_requested(code)) return;
  // Set before the `exit` hook runs, so a request made from inside that hook returns at the check
  // above and the hook runs once.
  state.exiting = true;
  if (state.hooks.exit) state.hooks.exit();
  state.exit_code = code.value_or(0);
  g_application_quit(G_APPLICATION(state.app));
}

// Ids known here are used up here, even when there is no view or window to act on; only the others
// reach `menu_handler`.
void on_menu_item(ShellState& state, std::string_view id) {
  assert_main_thread(state);
  for (const auto& item : kEditingItems) {
    if (id == item.id) {
      if (state.view) webkit_web_view_execute_editing_command(state.view, item.command);
      return;
    }
  }
  if (id == kMenuQuit) return request_exit(state, std::nullopt);
  if (id == kMenuMinimize) {
    if (state.window) gtk_window_iconify(state.window);
    return;
  }
  if (id == kMenuAbout) {
    const Identity& identity = state.context.identity;
    gtk_show_about_dialog(state.window, "program-name", text(identity.product_name).c_str(), "version",
                          text(identity.version).c_str(), "comments", text(identity.description).c_str(), nullptr);
    return;
  }
  if (state.menu_handler) state.menu_handler(id);
}

// Runs at startup and again for each `set_menu`, replacing the model as a whole. The application
// keeps its own reference to the model, so the local one is dropped.
void install_menu(ShellState& state) {
  install_menu_action(state.app, state.menu, [&state](std::string_view id) { on_menu_item(state, id); });
  GMenuModel* model = build_menu_model(state.menu);
  gtk_application_set_menubar(state.app, model);
  g_object_unref(model);
}

// TRUE tells WebKit that the decision has been made here, FALSE leaves it to WebKit's default, as
// for responses. A new window is refused whatever its address; other navigations, those inside
// frames included, must pass `is_allowed_navigation`, and one without an address is refused.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (uri && is_allowed_navigation(uri)) {
    webkit_policy_decision_use(decision);
  } else {
    webkit_policy_decision_ignore(decision);
  }
  return TRUE;
}

// Returning null gives WebKit no view to open, so a script's `window.open` yields no window.
GtkWidget* refuse_new_window(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

// The view's own menu would open or download what a link, image or frame points at, past the
// page's rules (and its "Open Link" contacts the link's host before the navigation is refused).
constexpr std::array kLeavingActions{
    WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK,          WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW,
    WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_LINK_TO_DISK, WEBKIT_CONTEXT_MENU_ACTION_OPEN_IMAGE_IN_NEW_WINDOW,
    WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_IMAGE_TO_DISK, WEBKIT_CONTEXT_MENU_ACTION_OPEN_FRAME_IN_NEW_WINDOW,
    WEBKIT_CONTEXT_MENU_ACTION_OPEN_VIDEO_IN_NEW_WINDOW, WEBKIT_CONTEXT_MENU_ACTION_OPEN_AUDIO_IN_NEW_WINDOW,
    WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_VIDEO_TO_DISK, WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_AUDIO_TO_DISK,
};

gboolean drop_leaving_menu_items(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*, gpointer) {
  // Collected first and removed afterwards: removing an entry during the walk would free the list
  // node whose `next` is read.
  std::vector<WebKitContextMenuItem*> leaving;
  for (GList* item = webkit_context_menu_get_items(menu); item; item = item->next) {
    auto* entry = WEBKIT_CONTEXT_MENU_ITEM(item->data);
    auto action = webkit_context_menu_item_get_stock_action(entry);
    if (std::find(kLeavingActions.begin(), kLeavingActions.end(), action) != kLeavingActions.end()) leaving.push_back(entry);
  }
  for (auto* entry : leaving) webkit_context_menu_remove(menu, entry);
  // FALSE lets the menu open with what is left in it.
  return FALSE;
}

// Connected to the context, not to one view or menu item, so a download is cancelled whatever
// started it.
void refuse_download(WebKitWebContext*, WebKitDownload* download, gpointer) { webkit_download_cancel(download); }

void load_page(ShellState& state) {
  webkit_web_view_load_uri(state.view, page_address(state.context.window.page).c_str());
}

// The page starts afresh where the user was: the application keeps the place the page last
// mirrored for the new page to take.
void reload_page(ShellState& state) {
  // The hook comes before the load, so the application has the place by the time the new document
  // can ask for it.
  if (state.hooks.page_reloading) state.hooks.page_reloading(state.bridge->mirrored_place());
  load_page(state);
}

// A page frozen by a picture's script: its web process is ended and the page loaded afresh,
// and for the rest of the run pictures wait until the user shows them, so the same picture
// cannot freeze it again.
void reload_frozen_page(ShellState& state) {
  if (state.exiting || !state.view) return;
  std::fputs("Ramifex: the page stopped responding; it is loaded again with pictures held.\n", stderr);
  // Replaces the whole platform record, so the automation flag is passed again. It comes before
  // the reload, so that the new document starts with pictures held.
  state.bridge->set_platform({.automation = state.options.automation, .pictures_enabled = true, .pictures_held = true});
  // A script that never yields keeps the old process busy, so that process is ended before the new
  // load is asked for.
  webkit_web_view_terminate_web_process(state.view);
  reload_page(state);
}

// A crashed web process leaves an empty window: the page starts afresh in a new one.
void reload_after_crash(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
  auto& state = *static_cast<ShellState*>(data);
  // An end "by API" is the one `reload_frozen_page` brings about, and it reloads the page itself;
  // going on here would load it twice.
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API || state.exiting || !state.view) return;
  std::fputs(reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT
                 ? "Ramifex: the page ran out of memory; it is loaded again.\n"
                 : "Ramifex: the page's process crashed; it is loaded again.\n",
             stderr);
  reload_page(state);
}

// Gives the automation session the view the window already shows instead of making another.
WebKitWebView* automation_view(WebKitAutomationSession*, gpointer data) {
  return static_cast<ShellState*>(data)->view;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  auto* state = static_cast<ShellState*>(data);
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, text(state->context.identity.package_name).c_str());
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(automation_view), state);
}

WebKitWebContext* make_web_context(ShellState& state) {
  auto data = dirs::data_dir(state.context.identity.identifier);
  auto cache = dirs::cache_dir(state.context.identity.identifier);
  // Both directories are needed. If either is unknown, the data manager is ephemeral: nothing is
  // written to disk, and what the page stores lasts only for this run.
  WebKitWebsiteDataManager* manager =
      data && cache ? webkit_website_data_manager_new("base-data-directory", (*data / "webkit").c_str(),
                                                      "base-cache-directory", (*cache / "webkit").c_str(), nullptr)
                    : webkit_website_data_manager_new_ephemeral();
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(manager);
  g_object_unref(manager);
  // Both schemes are registered before the view exists, so its first load already finds a handler
  // for the page's address.
  register_page_scheme(context, *state.context.assets);
  register_picture_scheme(context);
  g_signal_connect(context, "download-started", G_CALLBACK(refuse_download), nullptr);
  if (state.options.automation) {
    webkit_web_context_set_automation_allowed(context, TRUE);
    g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), &state);
  }
  return context;
}

void create_main_window(ShellState& state) {
  WebKitWebContext* context = make_web_context(state);
  // These three properties can be set only while the view is being constructed, so it is made with
  // `g_object_new` and not configured afterwards.
  state.view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                            state.bridge->content_manager(), "is-controlled-by-automation",
                                            state.options.automation ? TRUE : FALSE, nullptr));
  // The view holds its own reference to the context, which now lives as long as the view needs it.
  g_object_unref(context);
  tune_for_this_machine(webkit_web_view_get_settings(state.view));
  g_signal_connect(state.view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
  g_signal_connect(state.view, "create", G_CALLBACK(refuse_new_window), nullptr);
  g_signal_connect(state.view, "context-menu", G_CALLBACK(drop_leaving_menu_items), nullptr);
  g_signal_connect(state.view, "web-process-terminated", G_CALLBACK(reload_after_crash), &state);
  install_file_drops(state.view, state.bridge->queue());
  install_touchpad_pinch(state.view);
  state.bridge->attach(state.view);

  const WindowConfig& config = state.context.window;
  state.window = GTK_WINDOW(gtk_application_window_new(state.app));
  gtk_window_set_title(state.window, text(config.title).c_str());
  gtk_window_set_default_size(state.window, static_cast<int>(config.width), static_cast<int>(config.height));
  gtk_container_add(GTK_CONTAINER(state.window), GTK_WIDGET(state.view));
  // Raised when the page closes itself by script; it asks for the exit and destroys nothing
  // itself.
  g_signal_connect(state.view, "close", G_CALLBACK(+[](WebKitWebView*, gpointer data) {
                     request_exit(*static_cast<ShellState*>(data), std::nullopt);
                   }),
                   &state);
  // The window closes only when the application has decided to exit.
  g_signal_connect(state.window, "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer data) -> gboolean {
                     request_exit(*static_cast<ShellState*>(data), std::nullopt);
                     // TRUE stops GTK's default handler, which would destroy the window. When the
                     // `exit_requested` hook holds the exit back, the window therefore stays open
                     // with its page.
                     return TRUE;
                   }),
                   &state);
  g_signal_connect(state.window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                     auto* s = static_cast<ShellState*>(data);
                     // The watchdog's destructor still disconnects from the view, so it goes
                     // first. The pointers are nulled after that, so work posted later finds no
                     // window.
                     s->watchdog.reset();
                     s->window = nullptr;
                     s->view = nullptr;
                   }),
                   &state);
  state.watchdog = std::make_unique<PageWatchdog>(state.view, GTK_WIDGET(state.window),
                                                  [&state] { reload_frozen_page(state); });
  // Loading comes last, when the policy handlers, the bridge and the watchdog are connected, so
  // none of them misses the start of the first document.
  load_page(state);
  gtk_widget_show_all(GTK_WIDGET(state.window));
}

// GTK emits this once, in the process that is the instance and before any activate or open, so the
// icons and the menu are in place when the window is made.
void on_startup(GtkApplication*, gpointer data) {
  auto& state = *static_cast<ShellState*>(data);
  set_default_window_icons(state.context.window.icons);
  install_menu(state);
}

// The window, then set-up once, before anything the request itself asks for.
bool ensure_ready(ShellState& state) {
  assert_main_thread(state);
  // While the shell is exiting no window is made, and the function may still return true; callers
  // therefore test `window` before they use it.
  if (!state.window && !state.exiting) create_main_window(state);
  if (state.set_up || !state.hooks.setup) return true;
  // Set before the call, so a request that arrives while the hook runs does not start it a second
  // time.
  state.set_up = true;
  if (auto done = state.hooks.setup(); !done) {
    std::fprintf(stderr, "%s\n", done.error().c_str());
    // A failed set-up leaves without asking the exit hooks: with `exiting` set, `request_exit`
    // returns at once. The process ends with code 1.
    state.exiting = true;
    state.exit_code = 1;
    g_application_quit(G_APPLICATION(state.app));
    return false;
  }
  return true;
}

void on_activate(GtkApplication*, gpointer data) {
  auto& state = *static_cast<ShellState*>(data);
  if (!ensure_ready(state)) return;
  if (state.window) gtk_window_present(state.window);
}

void on_open(GApplication*, GFile** files, gint count, const gchar*, gpointer data) {
  auto& state = *static_cast<ShellState*>(data);
  if (!ensure_ready(state)) return;
  std::vector<std::string> uris;
  for (gint i = 0; i < count; ++i) {
    // GLib hands over a new string for each file; it is copied into the vector and freed, so the
    // hook gets text that does not depend on the GFile objects.
    char* uri = g_file_get_uri(files[i]);
    uris.emplace_back(uri);
    g_free(uri);
  }
  if (state.hooks.open) state.hooks.open(std::move(uris));
  if (state.window) gtk_window_present(state.window);
}

// GLib calls this from the main loop, not inside the signal handler, so it may use GTK and run the
// hooks. The source is kept: if the exit is held back, the next signal asks again.
gboolean on_stop_signal(gpointer data) {
  request_exit(*static_cast<ShellState*>(data), std::nullopt);
  return G_SOURCE_CONTINUE;
}

// A process started next must find the name free and become the instance itself, never hand
// its request to this one. `bus` is the application's connection, taken while registered;
// `owned_name` the name this process holds as the instance, or null. The bus answers the
// release only once the name is free, so nothing depends on when it notices the close.
void close_session_bus(GDBusConnection* bus, const char* owned_name) {
  if (!bus) return;
  if (owned_name) {
    GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "ReleaseName", g_variant_new("(s)", owned_name),
                                                  nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    if (reply) g_variant_unref(reply);
  }
  // Sends what is still queued, such as the request a remote process has just handed on, before
  // the connection closes.
  g_dbus_connection_flush_sync(bus, nullptr, nullptr);
  g_dbus_connection_close_sync(bus, nullptr, nullptr);
  g_object_unref(bus);
}

}  // namespace

ShellHandle::ShellHandle(std::shared_ptr<ShellState> state) : state_(std::move(state)) {}

// Needs no post to the main loop, since the queue has its own lock. Events from one thread keep
// their order, and the payload must already be JSON text.
void ShellHandle::emit(std::string_view event, std::string_view payload_json) {
  state_->bridge->queue()->push_event_text(event, payload_json);
}

void ShellHandle::set_main_window_title(std::string title) {
  // The posted work owns the title and a share of the state, so it may run after the caller has
  // returned and this handle has gone.
  post_to_main_loop([state = state_, title = std::move(title)] {
    if (state->window) gtk_window_set_title(state->window, title.c_str());
  });
}

void ShellHandle::set_menu(MenuBar menu) {
  post_to_main_loop([state = state_, menu = std::move(menu)]() mutable {
    state->menu = std::move(menu);
    // Before `run` has made the application the menu is only stored, and `on_startup` installs it.
    if (state->app) install_menu(*state);
  });
}

void ShellHandle::request_exit(std::optional<std::int32_t> code) {
  // `shell::` picks the free function; the bare name would find this member, which takes no state.
  post_to_main_loop([state = state_, code] { shell::request_exit(*state, code); });
}

// The handle shares the state, bridge included, so events can be queued before `run` has made a
// window. The standard menu stands until `set_menu` replaces it.
Shell::Shell(const AppContext& context, std::shared_ptr<CommandRouter> router, MenuHandler menu_handler,
             ShellOptions options, ShellHooks hooks)
    : state_(std::make_shared<ShellState>(ShellState{.context = context,
                                                     .options = options,
                                                     .menu_handler = std::move(menu_handler),
                                                     .hooks = std::move(hooks),
                                                     .bridge = std::make_unique<PageBridge>(
                                                         context, std::move(router),
                                                         PagePlatform{.automation = options.automation,
                                                                      .pictures_enabled = true}),
                                                     .menu = standard_menu(context.identity.product_name)})),
      handle_(std::make_shared<ShellHandle>(state_)) {}

Shell::~Shell() {
  if (state_->app) g_object_unref(state_->app);
}

int Shell::run(const char* program, const std::vector<std::string>& paths) {
  // The thread that calls `run` becomes the main thread `assert_main_thread` checks against, so
  // this comes before any callback can fire.
  state_->main_thread = std::this_thread::get_id();
  // Under automation each process is its own instance: it neither hands its paths to a running
  // shell nor takes requests from one.
  auto flags = static_cast<GApplicationFlags>(
      G_APPLICATION_HANDLES_OPEN | (state_->options.automation ? G_APPLICATION_NON_UNIQUE : G_APPLICATION_DEFAULT_FLAGS));
  state_->app = gtk_application_new(text(state_->context.identity.identifier).c_str(), flags);
  GApplication* app = G_APPLICATION(state_->app);
  g_signal_connect(state_->app, "startup", G_CALLBACK(on_startup), state_.get());
  g_signal_connect(state_->app, "activate", G_CALLBACK(on_activate), state_.get());
  g_signal_connect(state_->app, "open", G_CALLBACK(on_open), state_.get());

  // Before the name is taken: a stop signal that comes as soon as this is the instance
  // must already end it through the exit.
  g_unix_signal_add(SIGTERM, on_stop_signal, state_.get());
  g_unix_signal_add(SIGINT, on_stop_signal, state_.get());
  GError* error = nullptr;
  if (!g_application_register(app, nullptr, &error)) {
    std::fprintf(stderr, "%s\n", error->message);
    g_error_free(error);
    return 1;
  }
  GDBusConnection* bus = g_application_get_dbus_connection(app);
  // The extra reference keeps the connection usable after the application has shut down, when the
  // name is still to be released; `close_session_bus` drops it.
  if (bus) g_object_ref(bus);
  std::vector<GFile*> files;
  for (const auto& path : paths) files.push_back(g_file_new_for_commandline_arg(path.c_str()));
  const bool remote = g_application_get_is_remote(app);
  // In the instance itself this calls `on_open` at once, before the main loop runs, so the window
  // and the set-up come first here. The later `g_application_run` then activates as well, which
  // only presents the window again.
  if (!files.empty()) g_application_open(app, files.data(), static_cast<gint>(files.size()), "");
  for (GFile* file : files) g_object_unref(file);
  if (remote) {
    // Without paths the running instance is asked to show its window; with paths its own `on_open`
    // does so. This process does not hold the name, so null is passed below and nothing is
    // released.
    if (paths.empty()) g_application_activate(app);
    close_session_bus(bus, nullptr);
    return 0;
  }
  // GLib sees no argument but the program's name: the paths were handed on above, and it
  // would refuse options it does not know.
  char* argv[] = {const_cast<char*>(program), nullptr};
  g_application_run(app, 1, argv);
  close_session_bus(bus, g_application_get_application_id(app));
  // Set by `request_exit` or by a failed set-up; otherwise 0.
  return state_->exit_code;
}

}  // namespace ramifex::shell
