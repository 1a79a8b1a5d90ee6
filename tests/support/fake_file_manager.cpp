/*
 * Serves a small D-Bus object from a GLib main loop on its own thread. The constructor starts that
 * thread and waits until serve() reports the name as owned or failed; from then on on_call stores
 * incoming calls, which the test reads through calls(). The flags and the call list are shared
 * between the threads under the mutex. The destructor ends the loop and joins the thread, which
 * releases the bus objects itself.
 */
#include "tests/support/fake_file_manager.hpp"

#include "platform/opener/file_opener.hpp"

namespace ramifex::testing {

namespace {

constexpr const char* kFileManagerXml = R"xml(
<node>
  <interface name="org.freedesktop.FileManager1">
    <method name="ShowItems">
      <arg type="as" name="uris" direction="in"/>
      <arg type="s" name="startupId" direction="in"/>
    </method>
  </interface>
</node>)xml";

}  // namespace

FakeFileManager::FakeFileManager() : thread_([this] { serve(); }) {
  std::unique_lock lock(mutex_);
  // This wait also guarantees that context_ and loop_ are set before the destructor can read them,
  // because serve() creates both before it reports either outcome.
  changed_.wait(lock, [&] { return owned_ || failed_; });
}

FakeFileManager::~FakeFileManager() {
  // The quit is queued on the loop's context and so runs on the serving thread. It takes effect
  // even if the loop has not started yet, where a direct quit would be forgotten once
  // g_main_loop_run begins.
  g_main_context_invoke(
      context_, [](gpointer loop) { g_main_loop_quit(static_cast<GMainLoop*>(loop)); return G_SOURCE_REMOVE; }, loop_);
  thread_.join();
}

bool FakeFileManager::owned() const {
  std::lock_guard lock(mutex_);
  return owned_;
}

std::vector<std::vector<std::string>> FakeFileManager::calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

void FakeFileManager::serve() {
  context_ = g_main_context_new();
  // GDBus delivers callbacks to the context that is the thread's default at registration, so this
  // must come before the object and the name are registered.
  g_main_context_push_thread_default(context_);
  loop_ = g_main_loop_new(context_, FALSE);
  GError* error = nullptr;
  GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
      g_getenv("DBUS_SESSION_BUS_ADDRESS"),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kFileManagerXml, nullptr);
  static const GDBusInterfaceVTable vtable{&FakeFileManager::on_call, nullptr, nullptr, {}};
  guint owner = 0;
  const std::string name(opener::kFileManagerName);
  const std::string path(opener::kFileManagerPath);
  // The object is registered before the name is requested, so whoever finds the name owned also
  // finds the object. A registration id of 0 means failure.
  if (bus != nullptr &&
      g_dbus_connection_register_object(bus, path.c_str(), node->interfaces[0], &vtable, this, nullptr, nullptr) != 0) {
    owner = g_bus_own_name_on_connection(bus, name.c_str(), G_BUS_NAME_OWNER_FLAGS_NONE, &FakeFileManager::on_owned,
                                         &FakeFileManager::on_lost, this, nullptr);
  } else {
    // Without this report the constructor would wait forever. The loop below still runs, until the
    // destructor quits it.
    set_state(false);
  }
  g_main_loop_run(loop_);
  if (owner != 0) g_bus_unown_name(owner);
  if (bus != nullptr) {
    g_dbus_connection_close_sync(bus, nullptr, nullptr);
    g_object_unref(bus);
  }
  g_clear_error(&error);
  g_dbus_node_info_unref(node);
  g_main_context_pop_thread_default(context_);
  g_main_loop_unref(loop_);
  g_main_context_unref(context_);
}

void FakeFileManager::set_state(bool owned) {
  std::lock_guard lock(mutex_);
  (owned ? owned_ : failed_) = true;
  changed_.notify_all();
}

void FakeFileManager::on_owned(GDBusConnection*, const gchar*, gpointer self) {
  static_cast<FakeFileManager*>(self)->set_state(true);
}

void FakeFileManager::on_lost(GDBusConnection*, const gchar*, gpointer self) {
  static_cast<FakeFileManager*>(self)->set_state(false);
}

void FakeFileManager::on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                              GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self) {
  auto* manager = static_cast<FakeFileManager*>(self);
  const gchar** uris = nullptr;
  const gchar* startup = nullptr;
  // This format allocates only the array; its strings and the startup id still belong to
  // `parameters`. Hence they are copied into `call` and the array alone is freed.
  g_variant_get(parameters, "(^a&s&s)", &uris, &startup);
  std::vector<std::string> call{method};
  for (const gchar** uri = uris; *uri != nullptr; ++uri) call.emplace_back(*uri);
  call.emplace_back(startup);
  g_free(uris);
  {
    std::lock_guard lock(manager->mutex_);
    manager->calls_.push_back(std::move(call));
  }
  // Replies after recording, so a caller that has its reply can count on the call being in
  // calls().
  g_dbus_method_invocation_return_value(invocation, nullptr);
}

}  // namespace ramifex::testing
