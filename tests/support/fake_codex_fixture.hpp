#pragma once
// A fake `codex` in a temporary folder: the scenario that scripts its app-server, the folders a
// Codex launcher works in, an environment that sets every variable the app-server must lose,
// and the fake's log (start entries and every line it received).
#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/providers/codex_home.hpp"
#include "core/providers/codex_provider.hpp"
#include "tests/support/temp_dir.hpp"

namespace ramifex::testing {

inline constexpr const char* kFakeCodexVersion = "0.1.2";

class FakeCodex {
 public:
  // Also ignores SIGPIPE, as the application does, so a write to a fake that has gone fails.
  FakeCodex();

  // Scripts the app-server (see tests/peers/fake_codex.cpp).
  void script(const nlohmann::json& app_server) const;

  providers::CodexHomePaths paths() const;
  providers::CliContext context() const;
  std::shared_ptr<providers::CodexProvider> provider(std::chrono::seconds start_limit = providers::kCodexStartLimit,
                                                     std::shared_ptr<providers::CodexLauncher> launcher = nullptr) const;

  // Every log entry; the start entries (with "pid"); the lines received, in order.
  std::vector<nlohmann::json> log() const;
  std::vector<nlohmann::json> starts() const;
  std::vector<std::string> received() const;
  // How many received lines call `method`.
  std::size_t calls(const std::string& method) const;

  const std::filesystem::path& root() const { return dir_.path(); }

 private:
  TempDir dir_;
};

// A launcher that waits at a gate before it starts the app-server through another launcher.
class GatedLauncher : public providers::CodexLauncher {
 public:
  explicit GatedLauncher(std::shared_ptr<providers::CodexLauncher> inner) : inner_(std::move(inner)) {}
  std::expected<providers::CodexAppServer, std::string> prepare_codex_home() override;

  // Waits until a start is held at the gate.
  bool wait_entered();
  void open();
  int entries() const;

 private:
  const std::shared_ptr<providers::CodexLauncher> inner_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  int entries_ = 0;
  bool open_ = false;
};

// A script entry: answer a request with this result.
nlohmann::json answer(const nlohmann::json& result);
// A script entry: a notification.
nlohmann::json notify(const std::string& method, const nlohmann::json& params);
// "initialize" answered, the threads and turns of each call named th1, th2… and tu1, tu2….
nlohmann::json codex_basics();

}  // namespace ramifex::testing
