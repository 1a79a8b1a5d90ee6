// The application restarting itself in a loop, for the instance test of restarts: each time
// set-up has run (only the session's instance runs it) it appends a line to the file named by
// RAMIFEX_RESTART_LOG: its pid, its connection's unique name and the unique name that owns the
// application's bus name now. Until the file holds RAMIFEX_RESTARTS + 1 lines it asks for a
// restart, then for an exit with status 0. A restarted process that found the name still held
// by its dying self would hand its start on and end without a line.
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include <gio/gio.h>

#include "app/app_handle.hpp"
#include "app/extract_role.hpp"
#include "app/page_context.hpp"
#include "app/start.hpp"

namespace {

std::string bus_name_owner(GDBusConnection* bus, const char* name) {
  GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", "GetNameOwner", g_variant_new("(s)", name),
                                                G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
  if (!reply) return "none";
  const char* owner = nullptr;
  g_variant_get(reply, "(&s)", &owner);
  std::string result = owner;
  g_variant_unref(reply);
  return result;
}

int lines_in(const char* path) {
  std::ifstream in(path);
  int lines = 0;
  for (std::string line; std::getline(in, line);) ++lines;
  return lines;
}

}  // namespace

int main(int argc, char** argv) {
  ramifex::app::run_extract_role_if_asked(argc, argv);
  const ramifex::shell::AppContext& context = ramifex::app::application_context();
  const std::string bus_name(context.identity.identifier);
  ramifex::app::run(context, argc, argv, [&](const std::shared_ptr<ramifex::app::AppHandle>& app) {
    const char* log = std::getenv("RAMIFEX_RESTART_LOG");
    const char* restarts = std::getenv("RAMIFEX_RESTARTS");
    GDBusConnection* bus = g_application_get_dbus_connection(g_application_get_default());
    if (!log || !restarts || !bus) return app->request_exit(1);
    std::ofstream(log, std::ios::app) << ::getpid() << ' ' << g_dbus_connection_get_unique_name(bus) << ' '
                                      << bus_name_owner(bus, bus_name.c_str()) << '\n';
    if (lines_in(log) <= std::atoi(restarts)) {
      app->request_restart();
    } else {
      app->request_exit(0);
    }
  });
}
