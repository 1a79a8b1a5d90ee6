/*
 * Builds the command that makes this executable act as a browser opener, and carries out that
 * role. The role detaches from the caller's streams and session, starts an asynchronous launch and
 * a timer, and turns the main loop until either one marks the shared Launch as finished.
 */
#include "app/open_url_role.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <system_error>

#include <gio/gio.h>

#include "core/text/white_space.hpp"

namespace ramifex::app {

namespace {

constexpr guint kLaunchLimitSeconds = 10;

struct Launch {
  bool finished = false;
  bool launched = false;
};

void on_launched(GObject* /*source*/, GAsyncResult* result, gpointer data) {
  auto* launch = static_cast<Launch*>(data);
  GError* error = nullptr;
  launch->launched = g_app_info_launch_default_for_uri_finish(result, &error);
  g_clear_error(&error);
  launch->finished = true;
}

// Sets only `finished`: `launched` stays false, so running out of time ends with status 1 like a
// failed launch.
gboolean on_limit(gpointer data) {
  static_cast<Launch*>(data)->finished = true;
  return G_SOURCE_REMOVE;
}

// The browser must hold none of the sign-in's pipes, or the sign-in would wait for it.
void streams_to_null() {
  const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  if (null < 0) return;
  for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) ::dup2(null, fd);
  // If a standard stream was closed at the start, open may have returned 0, 1 or 2; that
  // descriptor now serves as a stream and must stay open.
  if (null > STDERR_FILENO) ::close(null);
}

bool is_web_address(std::string_view url) { return url.starts_with("https://") || url.starts_with("http://"); }

}  // namespace

std::optional<std::string> sign_in_browser_command() {
  std::error_code error;
  const std::string program = std::filesystem::read_symlink("/proc/self/exe", error).string();
  if (error || program.empty()) return std::nullopt;
  const bool one_word = text::split_words(program) == std::vector<std::string_view>{program};
  if (!one_word || program.find_first_of(":%") != std::string::npos) return std::nullopt;
  return program + " " + std::string(kOpenUrlSwitch);
}

void run_open_url_role_if_asked(int argc, char** argv) {
  if (argc < 2 || std::string_view(argv[1]) != kOpenUrlSwitch) return;
  if (argc != 3 || !is_web_address(argv[2])) ::_exit(1);
  streams_to_null();
  (void)::setsid();  // EPERM: it leads a group already, which no sign-in kills
  // Both callbacks write to this local through a pointer; it outlives them because the function
  // ends in `_exit` and never returns from here.
  Launch launch;
  g_app_info_launch_default_for_uri_async(argv[2], nullptr, nullptr, on_launched, &launch);
  g_timeout_add_seconds(kLaunchLimitSeconds, on_limit, &launch);
  while (!launch.finished) g_main_context_iteration(nullptr, TRUE);
  ::_exit(launch.launched ? 0 : 1);
}

}  // namespace ramifex::app
