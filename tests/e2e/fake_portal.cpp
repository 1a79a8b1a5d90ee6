/*
 * Plays the desktop portal on the session bus: a thread with its own GLib loop answers property
 * reads and method calls, while the test's thread reads what was asked. The constructor waits
 * until that thread has tried to take the bus name, and the destructor stops the loop and joins
 * it. A file chooser call is recorded, takes the answer set beforehand or counts as cancelled, and
 * gets its Response signal at once, with no dialog. `requests_` and `answer_` are shared by both
 * threads, under `mutex_`.
 */
#include "tests/e2e/fake_portal.hpp"

#include <future>

namespace ramifex::testing {
namespace {

constexpr const char* kBusName = "org.freedesktop.portal.Desktop";
constexpr const char* kObjectPath = "/org/freedesktop/portal/desktop";

// GDBus checks a call's arguments against these signatures before it reaches `on_call`, which can
// therefore unpack them without a check of its own.
constexpr const char* kInterfaces = R"xml(
<node>
  <interface name="org.freedesktop.portal.FileChooser">
    <method name="OpenFile">
      <arg type="s" name="parent_window" direction="in"/><arg type="s" name="title" direction="in"/>
      <arg type="a{sv}" name="options" direction="in"/><arg type="o" name="handle" direction="out"/>
    </method>
    <method name="SaveFile">
      <arg type="s" name="parent_window" direction="in"/><arg type="s" name="title" direction="in"/>
      <arg type="a{sv}" name="options" direction="in"/><arg type="o" name="handle" direction="out"/>
    </method>
    <property name="version" type="u" access="read"/>
  </interface>
  <interface name="org.freedesktop.portal.ProxyResolver">
    <method name="Lookup">
      <arg type="s" name="uri" direction="in"/><arg type="as" name="proxies" direction="out"/>
    </method>
    <property name="version" type="u" access="read"/>
  </interface>
  <interface name="org.freedesktop.portal.NetworkMonitor">
    <signal name="changed"/>
    <property name="available" type="b" access="read"/>
    <property name="metered" type="b" access="read"/>
    <property name="connectivity" type="u" access="read"/>
    <property name="version" type="u" access="read"/>
  </interface>
</node>)xml";

// The request object's path that the caller expects: its unique name without ":" and with
// "_" for ".", then its token.
std::string request_path(const gchar* sender, GVariant* options) {
  // Stays "t" when the options hold no token. Sender ":1.42" with token "abc" gives a path ending
  // in "request/1_42/abc".
  const gchar* token = "t";
  g_variant_lookup(options, "handle_token", "&s", &token);
  std::string name(sender + (sender[0] == ':' ? 1 : 0));
  for (char& c : name) {
    if (c == '.') c = '_';
  }
  return std::string("/org/freedesktop/portal/desktop/request/") + name + "/" + token;
}

nlohmann::json filter_names(GVariant* options) {
  auto names = nlohmann::json::array();
  GVariant* filters = g_variant_lookup_value(options, "filters", G_VARIANT_TYPE("a(sa(us))"));
  if (!filters) return names;
  GVariantIter iter;
  g_variant_iter_init(&iter, filters);
  const gchar* name = nullptr;
  GVariant* patterns = nullptr;
  // The name is borrowed from `filters` and copied into the JSON, while the patterns come as a new
  // reference each round, which has to be released.
  while (g_variant_iter_next(&iter, "(&s@a(us))", &name, &patterns)) {
    names.push_back(name);
    g_variant_unref(patterns);
  }
  g_variant_unref(filters);
  return names;
}

}  // namespace

FakePortal::FakePortal() {
  std::promise<bool> owned;
  auto result = owned.get_future();
  thread_ = std::thread([this, &owned] {
    context_ = g_main_context_new();
    // Has to come before the connection and the registrations: GDBus delivers calls in the context
    // that is the thread's default when an object is registered, which brings `on_call` and
    // `on_get_property` to this thread.
    g_main_context_push_thread_default(context_);
    loop_ = g_main_loop_new(context_, FALSE);
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    // A connection of its own rather than the process's shared one, so that the portal's name
    // belongs to this object's connection alone.
    connection_ = address ? g_dbus_connection_new_for_address_sync(
                                address,
                                static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                                  G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                                nullptr, nullptr, nullptr)
                          : nullptr;
    g_free(address);
    bool ok = false;
    if (connection_) {
      GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kInterfaces, nullptr);
      static const GDBusInterfaceVTable vtable = {&FakePortal::on_call, &FakePortal::on_get_property, nullptr, {}};
      // The objects are registered before the name is requested, so whoever finds the name on the
      // bus finds its interfaces as well.
      for (GDBusInterfaceInfo** info = node->interfaces; *info; ++info) {
        registrations_.push_back(
            g_dbus_connection_register_object(connection_, kObjectPath, *info, &vtable, this, nullptr, nullptr));
      }
      g_dbus_node_info_unref(node);
      GVariant* reply = g_dbus_connection_call_sync(
          connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
          g_variant_new("(su)", kBusName, 4u /* do not queue */), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1,
          nullptr, nullptr);
      if (reply) {
        guint32 code = 0;
        g_variant_get(reply, "(u)", &code);
        // If another connection already holds the name, the code is not 1 and `owned_` becomes
        // false.
        ok = code == 1;  // primary owner
        g_variant_unref(reply);
      }
    }
    owned.set_value(ok);
    // Runs even when the setup failed, since the destructor counts on a loop that it can quit.
    g_main_loop_run(loop_);
    // Taken down in reverse: the objects before their connection, the context last. Without a
    // connection the list is empty.
    for (guint id : registrations_) g_dbus_connection_unregister_object(connection_, id);
    if (connection_) g_object_unref(connection_);
    g_main_loop_unref(loop_);
    g_main_context_pop_thread_default(context_);
    g_main_context_unref(context_);
  });
  // Once this returns, `context_` and `loop_` are set, and the destructor can use them from
  // another thread.
  owned_ = result.get();
}

FakePortal::~FakePortal() {
  // The quit is queued in the loop's context instead of being called from here: a direct quit that
  // came before g_main_loop_run would be lost, and the join below would never end.
  g_main_context_invoke(
      context_, +[](gpointer loop) -> gboolean {
        g_main_loop_quit(static_cast<GMainLoop*>(loop));
        return G_SOURCE_REMOVE;
      },
      loop_);
  thread_.join();
}

void FakePortal::answer_next(std::optional<std::string> path) {
  // Holds for one chooser call only; a second call to this before then replaces the first answer.
  std::lock_guard lock(mutex_);
  answer_ = std::move(path);
}

std::vector<nlohmann::json> FakePortal::chooser_requests() {
  // The caller gets a copy made under the lock, as the portal's thread may append at any moment.
  std::lock_guard lock(mutex_);
  return requests_;
}

GVariant* FakePortal::on_get_property(GDBusConnection*, const gchar*, const gchar*, const gchar* interface,
                                      const gchar* property, GError**, gpointer) {
  // A property other than the three named here is answered with a version number.
  std::string_view name(property);
  if (name == "available") return g_variant_new_boolean(TRUE);
  if (name == "metered") return g_variant_new_boolean(FALSE);
  if (name == "connectivity") return g_variant_new_uint32(4);  // full network
  // Folders can be chosen from the file chooser's version 3 on; the network monitor's
  // version 2 is read through its properties.
  return g_variant_new_uint32(std::string_view(interface) == "org.freedesktop.portal.NetworkMonitor" ? 2 : 3);
}

void FakePortal::on_call(GDBusConnection* connection, const gchar* sender, const gchar*, const gchar* interface,
                         const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
  auto* self = static_cast<FakePortal*>(data);
  // Decided first, because Lookup takes a single string, which the unpacking below does not fit.
  // What remains is OpenFile or SaveFile, whose arguments have the same types.
  if (std::string_view(interface) == "org.freedesktop.portal.ProxyResolver") {
    const gchar* direct[] = {"direct://", nullptr};
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(^as)", direct));
    return;
  }
  const gchar* parent = nullptr;
  const gchar* text = nullptr;
  GVariant* options = nullptr;
  // The two strings are borrowed from `parameters`; `options` is a new reference, released at the
  // end.
  g_variant_get(parameters, "(&s&s@a{sv})", &parent, &text, &options);
  gboolean directory = FALSE;
  // A lookup that finds nothing leaves the variable alone, so a request without this option counts
  // as one for files.
  g_variant_lookup(options, "directory", "b", &directory);
  nlohmann::json folder = nullptr;
  if (GVariant* start = g_variant_lookup_value(options, "current_folder", G_VARIANT_TYPE_BYTESTRING)) {
    folder = g_variant_get_bytestring(start);
    g_variant_unref(start);
  }
  std::optional<std::string> answer;
  {
    // Recording the request and taking the answer share one lock, so a test that sees the request
    // knows its answer is used up. After `answer_next("/tmp/a")` the first call gets that path and
    // the second is a cancel.
    std::lock_guard lock(self->mutex_);
    self->requests_.push_back({{"method", method},
                               {"title", text},
                               {"directory", directory == TRUE},
                               {"folder", folder},
                               {"filters", filter_names(options)}});
    answer = std::exchange(self->answer_, std::nullopt);
  }
  // A cancel still carries the list of files, empty: GTK reads that list from every answer
  // without looking whether it is there, and would take whatever its stack held for it.
  gchar* uri = answer ? g_filename_to_uri(answer->c_str(), nullptr, nullptr) : nullptr;
  const gchar* uris[] = {uri, nullptr};
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&builder, "{sv}", "uris", g_variant_new_strv(uris, uri ? 1 : 0));
  g_free(uri);
  self->respond(connection, sender, options, answer ? 0 : 1, g_variant_builder_end(&builder), invocation);
  g_variant_unref(options);
}

void FakePortal::respond(GDBusConnection* connection, const gchar* sender, GVariant* options, guint32 response,
                         GVariant* results, GDBusMethodInvocation* invocation) {
  std::string path = request_path(sender, options);
  // The handle goes out before the signal that refers to it. As the caller can work out the path
  // from its own token, it can subscribe before calling and not miss a Response that follows
  // immediately.
  g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", path.c_str()));
  // Addressed to the caller alone, not broadcast. Packing `results` into the tuple takes over its
  // floating reference, so it is not released here.
  g_dbus_connection_emit_signal(connection, sender, path.c_str(), "org.freedesktop.portal.Request", "Response",
                                g_variant_new("(u@a{sv})", response, results), nullptr);
}

}  // namespace ramifex::testing
