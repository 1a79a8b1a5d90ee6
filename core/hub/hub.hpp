#pragma once
// The provider hub: the one owner of the provider list, the two command-line agents, the API
// keys as last read or written, the HTTP provider objects built for them, the key store and
// the running sign-ins. An open canvas never resolves models against it directly; it takes a
// registry snapshot built here.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/engine/guarded.hpp"
#include "core/engine/provider.hpp"
#include "core/hub/http_provider.hpp"
#include "core/hub/key_store.hpp"
#include "core/providers/claude_code.hpp"
#include "core/providers/cli_run.hpp"
#include "core/providers/codex_provider.hpp"
#include "core/providers/provider_status.hpp"
#include "core/rt/cancel_token.hpp"
#include "core/rt/ordered_mutex.hpp"

namespace ramifex::hub {

// The hub's locks rank below every lock of an open canvas's engine, so a command may take
// engine locks after it has read the hub, never the reverse. The refresh lock comes first,
// then the key-write mutex, then the state mutex; the sign-ins mutex is taken alone.
namespace lock_rank {
inline constexpr int kRefresh = 10;
inline constexpr int kKeyWrite = 20;
inline constexpr int kState = 30;
inline constexpr int kSignIns = 40;
}  // namespace lock_rank

// Fixed when the hub is built.
struct HubConfig {
  std::filesystem::path scratch_folder;  // "cli-scratch": the agents' working folders
  std::filesystem::path codex_home;      // "codex-home": Codex's private settings folder
  std::optional<std::filesystem::path> claude_program;  // RAMIFEX_CLAUDE_BIN
  std::optional<std::filesystem::path> codex_program;   // RAMIFEX_CODEX_BIN
  BaseUrlOverrides base_urls;
  // How Codex's app-server starts; none: from the located program, as the refresh finds it.
  std::shared_ptr<providers::CodexLauncher> codex_launcher;
  std::string client_version;  // the running application's, told to Codex when it starts
  bool debug = false;  // the echo row is listed
  // The limit of each model-list fetch and of the Codex probe; tests shorten it.
  std::chrono::milliseconds check_limit{20'000};
  // Where the agents' commands run. Called on the blocking pool, never on the GUI thread:
  // the application's first call waits for the login-shell probe.
  std::function<providers::CliContext()> cli_context;
};

// An agent the hub started, with the program it was started from.
struct ClaudeHandle {
  std::filesystem::path program;
  std::shared_ptr<providers::ClaudeCodeProvider> provider;
};
struct CodexHandle {
  std::filesystem::path program;
  std::shared_ptr<providers::CodexProvider> provider;
};

// An HTTP provider object with the key it was built with.
struct CachedHttpProvider {
  HttpProvider object;
  std::string key;
};

// Provider id -> its key, or no key. A missing id: the key store was not read for it yet.
using KeyRecord = std::map<std::string, std::optional<std::string>, std::less<>>;

struct HubState {
  std::vector<providers::HubEntry> entries;  // table order; replaced in place by id only
  std::optional<ClaudeHandle> claude;
  std::optional<CodexHandle> codex;
  KeyRecord key_record;
  std::map<std::string, CachedHttpProvider, std::less<>> provider_cache;
  // Provider id -> how often its key was deleted (missing: 0).
  std::map<std::string, std::uint64_t, std::less<>> key_generation;
};

// Provider id -> the cancellation token of its running sign-in.
using SignIns = std::map<std::string, rt::CancelToken, std::less<>>;

struct Hub {
  Hub(HubConfig config, std::vector<providers::HubEntry> entries, std::shared_ptr<KeyStore> key_store);
  Hub(const Hub&) = delete;
  Hub& operator=(const Hub&) = delete;

  const HubConfig config;
  const std::shared_ptr<KeyStore> key_store;
  // Held for a whole refresh and for the check and store of a new key.
  rt::OrderedMutex refresh_lock{lock_rank::kRefresh, "hub refresh"};
  // Held around the key store writes, so that they never stall readers of the state.
  rt::OrderedMutex key_write_mutex{lock_rank::kKeyWrite, "hub key write"};
  engine::Guarded<HubState> state;
  engine::Guarded<SignIns> sign_ins;
};

// Puts `entry` in place of the entry with its id; an id the list does not hold is dropped, so
// the list keeps its rows and their order.
void replace_hub_entry(HubState& state, providers::HubEntry entry);

// The registry an open canvas resolves models in: every entry with a provider object can
// reply (also an error entry that kept its object), every other one gives its detail.
engine::ProviderRegistry build_provider_registry(Hub& hub);

// Whether a ready entry lists exactly this model reference (byte for byte).
bool hub_has_model(Hub& hub, std::string_view model_ref);

// The status list, without the provider objects.
std::vector<providers::ProviderStatus> provider_statuses(Hub& hub);

// The model a new thread gets when none is chosen; always one.
std::string default_model(Hub& hub);
// The model automatic titles use when none is chosen; none when no provider offers one.
std::optional<std::string> default_title_model(Hub& hub);

// Stops the agents' sessions and connection (Claude Code, then Codex) after releasing the
// state lock; the handles stay, referring to stopped agents. Called at quit and restart.
void hub_shutdown(Hub& hub);

// Cancels every running sign-in and waits, polling every 20 ms, until none runs or the limit
// has passed.
void cancel_sign_ins_and_wait(Hub& hub, std::chrono::milliseconds limit);

}  // namespace ramifex::hub
