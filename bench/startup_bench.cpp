// Start-up of the real application under Xvfb: from process start to the page's first paint
// on screen, and resident memory (the whole process tree) after load, against a bare
// WebKitGTK window that loads the same built page from disk. Runs its own Xvfb and starts
// each window in a D-Bus session of its own.
#include <algorithm>
#include <array>
#include <cmath>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <optional>
#include <spawn.h>
#include <sstream>
#include <string>
#include <string_view>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <benchmark/benchmark.h>
#include <fmt/core.h>

#include "bench/process_tree.hpp"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// The page's backgrounds (the light palette's --bg while it starts, --start-bg once the start
// screen shows), which neither the window (#f6f5f4) nor an empty web view shows before the
// page paints.
constexpr std::array<unsigned long, 2> kPageBackgrounds = {0xf6f5f1, 0xf3f1ec};
// Where that background shows: near the window's bottom-left corner, clear of the start
// panel in the middle and the theme switch at the top right.
constexpr int kProbeX = 12, kProbeY = 800;
constexpr auto kPaintLimit = std::chrono::seconds(60);
constexpr auto kSettle = std::chrono::seconds(1);
constexpr auto kSettleStep = std::chrono::milliseconds(500);
constexpr auto kSettleLimit = std::chrono::seconds(20);

pid_t spawn(const std::vector<std::string>& args, const std::vector<std::string>& extra_env) {
  // The given variables replace inherited ones of the same name: a child reads the first, and a
  // DISPLAY inherited from an outer X server would put its window where the probe never looks.
  const auto given = [&](std::string_view entry) {
    const std::string_view name = entry.substr(0, entry.find('=') + 1);
    return std::ranges::any_of(extra_env, [&](const std::string& e) { return e.starts_with(name); });
  };
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    if (!given(*e)) env.emplace_back(*e);
  }
  env.insert(env.end(), extra_env.begin(), extra_env.end());
  std::vector<char*> envp, argv;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  for (auto& a : const_cast<std::vector<std::string>&>(args)) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attr, 0);
  pid_t pid = 0;
  int error = posix_spawnp(&pid, argv[0], nullptr, &attr, argv.data(), envp.data());
  posix_spawnattr_destroy(&attr);
  return error == 0 ? pid : 0;
}

void stop_group(pid_t pid) {
  kill(-pid, SIGTERM);
  for (int i = 0; i < 200; ++i) {
    if (waitpid(pid, nullptr, WNOHANG) == pid) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(-pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

// A private X server on a free display, for the life of the program.
class Xvfb {
 public:
  Xvfb() {
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_ = spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1920x1080x24", "-nolisten", "tcp"},
                 {});
    close(fds[1]);
    char buffer[16] = {};
    ssize_t got = read(fds[0], buffer, sizeof buffer - 1);
    close(fds[0]);
    if (got > 0) display_ = ":" + std::string(buffer, strcspn(buffer, "\n"));
    if (!display_.empty()) x_ = XOpenDisplay(display_.c_str());
  }
  ~Xvfb() {
    if (x_) XCloseDisplay(x_);
    if (pid_) stop_group(pid_);
  }
  const std::string& display() const { return display_; }

  // Whether the screen shows the page's background where the window's content lies.
  bool shows_page() const {
    XImage* image = XGetImage(x_, DefaultRootWindow(x_), kProbeX, kProbeY, 1, 1, AllPlanes, ZPixmap);
    if (!image) return false;
    unsigned long pixel = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    return std::find(kPageBackgrounds.begin(), kPageBackgrounds.end(), pixel & 0xffffff) != kPageBackgrounds.end();
  }
  bool ready() const { return x_ != nullptr; }

 private:
  pid_t pid_ = 0;
  std::string display_;
  Display* x_ = nullptr;
};

std::optional<long> field_kib(pid_t pid, const char* name) {
  std::istringstream status(ramifex::bench::proc_text(fmt::format("/proc/{}/status", pid)));
  for (std::string line; std::getline(status, line);) {
    if (line.rfind(name, 0) == 0) return std::stol(line.substr(std::strlen(name)));
  }
  return std::nullopt;
}

// Resident memory of `root` and every process below it, in MiB.
double tree_rss_mib(pid_t root) {
  long kib = 0;
  for (pid_t pid : ramifex::bench::process_tree(root)) kib += field_kib(pid, "VmRSS:").value_or(0);
  return kib / 1024.0;
}

// The tree's resident memory once loading has settled: sampled every half second from a
// second after the first paint until two samples lie within 1% of each other. A fixed wait
// would catch the slower window still loading while the other has finished.
double settled_rss_mib(pid_t root) {
  std::this_thread::sleep_for(kSettle);
  double last = tree_rss_mib(root);
  const auto limit = Clock::now() + kSettleLimit;
  while (Clock::now() < limit) {
    std::this_thread::sleep_for(kSettleStep);
    const double now = tree_rss_mib(root);
    if (std::abs(now - last) <= 0.01 * last) return now;
    last = now;
  }
  return last;
}

// The window's web processes can outlive the session's leader for a moment and still write into
// their cache, so a single removal can meet a folder that refills; retry instead of throwing.
void remove_home(const std::string& home) {
  for (int attempt = 0; attempt < 50; ++attempt) {
    std::error_code error;
    std::filesystem::remove_all(home, error);
    if (!error) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

struct Startup {
  double paint_ms = 0;
  double rss_mib = 0;
};

std::optional<Startup> measure(const Xvfb& x, const std::vector<std::string>& program) {
  std::string home = fmt::format("/tmp/ramifex-startup-{}", getpid());
  remove_home(home);
  // The last window may still stand on the screen while its processes go: a probe that saw it
  // would time the next start as instant.
  for (const auto limit = Clock::now() + kPaintLimit; x.shows_page();) {
    if (Clock::now() > limit) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  std::vector<std::string> args{"dbus-run-session", "--"};
  args.insert(args.end(), program.begin(), program.end());
  auto start = Clock::now();
  pid_t pid = spawn(args, {"DISPLAY=" + x.display(), "XDG_DATA_HOME=" + home + "/data", "XDG_CACHE_HOME=" + home + "/cache",
                           "XDG_CONFIG_HOME=" + home + "/config"});
  if (!pid) return std::nullopt;
  std::optional<Startup> result;
  while (Clock::now() - start < kPaintLimit) {
    if (x.shows_page()) {
      result = Startup{std::chrono::duration<double, std::milli>(Clock::now() - start).count(), 0};
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  if (result) result->rss_mib = settled_rss_mib(pid);
  stop_group(pid);
  remove_home(home);
  return result;
}

void BM_StartupToFirstPaint(benchmark::State& state) {
  static Xvfb x;
  if (!x.ready()) return state.SkipWithError("no Xvfb display");
  std::string page = "file://" + std::string(RAMIFEX_BENCH_PAGE) + "/index.html";
  Startup app_sum, bare_sum;
  for (auto _ : state) {
    auto app = measure(x, {RAMIFEX_EXE});
    auto bare = measure(x, {RAMIFEX_BARE_WINDOW, page});
    if (!app || !bare) return state.SkipWithError("a window never showed the page");
    state.SetIterationTime(app->paint_ms / 1000.0);
    app_sum.paint_ms += app->paint_ms;
    app_sum.rss_mib += app->rss_mib;
    bare_sum.paint_ms += bare->paint_ms;
    bare_sum.rss_mib += bare->rss_mib;
  }
  double n = static_cast<double>(state.iterations());
  state.counters["app_paint_ms"] = app_sum.paint_ms / n;
  state.counters["bare_paint_ms"] = bare_sum.paint_ms / n;
  state.counters["paint_ratio"] = app_sum.paint_ms / bare_sum.paint_ms;
  state.counters["app_rss_mib"] = app_sum.rss_mib / n;
  state.counters["bare_rss_mib"] = bare_sum.rss_mib / n;
  state.counters["rss_ratio"] = app_sum.rss_mib / bare_sum.rss_mib;
}

BENCHMARK(BM_StartupToFirstPaint)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace
