// A desktop portal on the test's session bus, standing in for the machine's own: its file
// chooser records each request and answers what the test scripted (a path, or a cancel).
// GTK dialogs reach it with GTK_USE_PORTAL=1 (kPortalEnvironment), which also sends GIO's
// proxy look-ups (every address goes direct) and network state (fully connected) here. It
// must own its name before the application starts.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gio/gio.h>
#include <nlohmann/json.hpp>

namespace ramifex::testing {

inline const std::vector<std::string> kPortalEnvironment = {"GTK_USE_PORTAL=1"};

class FakePortal {
 public:
  // Owns "org.freedesktop.portal.Desktop" on the session bus; check `ready()`.
  FakePortal();
  ~FakePortal();
  FakePortal(const FakePortal&) = delete;
  FakePortal& operator=(const FakePortal&) = delete;

  bool ready() const { return owned_; }
  // The next file chooser request answers with this path; null (the default) cancels.
  void answer_next(std::optional<std::string> path);
  // Each file chooser request: {method, title, directory, folder (or null), filters (names)}.
  std::vector<nlohmann::json> chooser_requests();

 private:
  static void on_call(GDBusConnection* connection, const gchar* sender, const gchar* path, const gchar* interface,
                      const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self);
  static GVariant* on_get_property(GDBusConnection*, const gchar*, const gchar*, const gchar* interface,
                                   const gchar* property, GError**, gpointer);
  void respond(GDBusConnection* connection, const gchar* sender, GVariant* options, guint32 response,
               GVariant* results, GDBusMethodInvocation* invocation);

  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  GDBusConnection* connection_ = nullptr;
  std::vector<guint> registrations_;
  bool owned_ = false;
  std::thread thread_;
  std::mutex mutex_;
  std::optional<std::string> answer_;
  std::vector<nlohmann::json> requests_;
};

}  // namespace ramifex::testing
