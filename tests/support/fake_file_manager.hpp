#pragma once
// A file manager on the session bus: owns org.freedesktop.FileManager1 from a thread of its own
// and records every ShowItems call, as the desktop's file manager would receive it.
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gio/gio.h>

namespace ramifex::testing {

class FakeFileManager {
 public:
  // Returns once the name is owned or could not be; check `owned()`.
  FakeFileManager();
  ~FakeFileManager();
  FakeFileManager(const FakeFileManager&) = delete;
  FakeFileManager& operator=(const FakeFileManager&) = delete;

  bool owned() const;
  // Each call: the method, its URIs, then its startup id.
  std::vector<std::vector<std::string>> calls() const;

 private:
  void serve();
  void set_state(bool owned);
  static void on_owned(GDBusConnection*, const gchar*, gpointer self);
  static void on_lost(GDBusConnection*, const gchar*, gpointer self);
  static void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                      GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self);

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool owned_ = false;
  bool failed_ = false;
  std::vector<std::vector<std::string>> calls_;
  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  std::thread thread_;
};

}  // namespace ramifex::testing
