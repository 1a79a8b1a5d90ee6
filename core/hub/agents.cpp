#include "core/hub/agents.hpp"

#include <pwd.h>
#include <unistd.h>

#include <utility>
#include <vector>

#include <fmt/format.h>

#include "core/hub/catalogue_fetch.hpp"
#include "core/providers/codex_models.hpp"
#include "core/providers/model_defaults.hpp"
#include "core/rt/task.hpp"

namespace ramifex::hub {
namespace {

using providers::CliCheck;
using providers::HubEntry;
using providers::ModelInfo;
using providers::ProviderState;

constexpr std::string_view kClaudeId = "claude-code";
constexpr std::string_view kCodexId = "codex";

struct ClaudeModel {
  std::string_view name;
  std::string_view label;
};
constexpr ClaudeModel kClaudeModels[] = {{"opus", "Opus"}, {"sonnet", "Sonnet"}, {"haiku", "Haiku"}};

bool is_ready(const CliCheck& check) { return check.state == ProviderState::Ready && check.path.has_value(); }

HubEntry entry_with(std::string_view id, ProviderState state, std::string detail, std::vector<ModelInfo> models,
                    std::shared_ptr<engine::Provider> provider) {
  return HubEntry{providers::new_provider_status(id, state, std::move(detail), std::move(models)),
                  std::move(provider)};
}

std::vector<ModelInfo> claude_models() {
  std::vector<ModelInfo> models;
  for (const ClaudeModel& model : kClaudeModels) {
    std::string ref = fmt::format("{}:{}", kClaudeId, model.name);
    auto window = providers::context_window_for(ref);
    models.push_back(ModelInfo{std::move(ref), std::string(model.label), window});
  }
  return models;
}

// The home folder from the password database, for an environment without "HOME".
std::string password_database_home() {
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
      found->pw_dir == nullptr) {
    return {};
  }
  return found->pw_dir;
}

// The handle's agent when it was started from this program; the refresh lock keeps any other
// writer of the handles away between this look and a replacement.
template <class Handle>
auto agent_for(Hub& hub, std::optional<Handle> HubState::*slot, const std::filesystem::path& program)
    -> decltype(Handle::provider) {
  auto state = hub.state.lock();
  const std::optional<Handle>& handle = (*state).*slot;
  // Paths compare component by component, so "a//b" is "a/b".
  if (handle && handle->program == program) return handle->provider;
  return nullptr;
}

// Puts a new agent in the handle; the one it replaces is stopped once the lock is released.
template <class Handle, class Provider>
void replace_agent(Hub& hub, std::optional<Handle> HubState::*slot, Handle handle, void (*stop)(Provider&)) {
  std::shared_ptr<Provider> replaced;
  {
    auto state = hub.state.lock();
    std::optional<Handle>& current = (*state).*slot;
    if (current) replaced = current->provider;
    current = std::move(handle);
  }
  if (replaced) stop(*replaced);
}

// The entry of an agent that is not ready. Not installed or signed out: whatever the agent kept
// running is of no use any more. A check that failed says nothing about the agent, which keeps
// running. The handle stays either way.
template <class Handle, class Provider>
HubEntry not_ready_entry(Hub& hub, std::optional<Handle> HubState::*slot, std::string_view id, const CliCheck& check,
                         void (*stop)(Provider&)) {
  std::shared_ptr<Provider> current;
  {
    auto state = hub.state.lock();
    const std::optional<Handle>& handle = (*state).*slot;
    if (handle) current = handle->provider;
  }
  const bool gone = check.state == ProviderState::NotInstalled || check.state == ProviderState::SignedOut;
  if (current && gone) stop(*current);
  return HubEntry{providers::new_provider_status(id, check.state, check.detail, {}), nullptr};
}

std::shared_ptr<providers::CodexLauncher> codex_launcher(Hub& hub, const std::filesystem::path& program,
                                                         const std::filesystem::path& user_folder,
                                                         const providers::CliContext& context) {
  if (hub.config.codex_launcher) return hub.config.codex_launcher;
  return std::make_shared<providers::DefaultCodexLauncher>(
      providers::CodexHomePaths{program, hub.config.codex_home, user_folder, hub.config.scratch_folder / "codex"},
      context);
}

// The model list within the hub's limit; past it the probe is told to stop, and undoes a
// start it has under way on its own.
HubEntry probe_entry(Hub& hub, const std::shared_ptr<providers::CodexProvider>& provider) {
  rt::CancelToken give_up;
  auto probe = rt::spawn("codex probe", [provider, give_up] { return providers::probe_codex_models(*provider, give_up); });
  auto probed = probe.join_for(hub.config.check_limit);
  std::string reason;
  if (!probed) {
    give_up.cancel();
    reason = probed.error().kind == rt::TaskFailure::Kind::TimedOut ? std::string(kNoAnswerReason)
                                                                     : probed.error().message;
  } else if (!*probed) {
    reason = probed->error().value_or(std::string(kNoAnswerReason));
  } else {
    return entry_with(kCodexId, ProviderState::Ready, "", std::move(**probed), provider);
  }
  return entry_with(kCodexId, ProviderState::Error, providers::load_failure_detail(kCodexId, reason), {}, provider);
}

}  // namespace

std::expected<std::filesystem::path, std::string> user_codex_folder(const rt::Environment& environment) {
  if (auto codex_home = environment.get("CODEX_HOME"); codex_home && !codex_home->empty()) {
    return std::filesystem::path(*codex_home);
  }
  auto home_variable = environment.get("HOME");
  const std::filesystem::path home = home_variable ? std::string(*home_variable) : password_database_home();
  if (home.empty() || !home.is_absolute()) return std::unexpected(providers::retry_detail(kNoHomeFolder));
  return home / ".codex";
}

HubEntry claude_code_entry(Hub& hub, const CliCheck& check, const providers::CliContext& context) {
  if (!is_ready(check)) return not_ready_entry(hub, &HubState::claude, kClaudeId, check, providers::stop_claude_sessions);
  std::shared_ptr<providers::ClaudeCodeProvider> provider = agent_for(hub, &HubState::claude, *check.path);
  if (!provider) {
    provider = std::make_shared<providers::ClaudeCodeProvider>(
        providers::ClaudeCodeSetup{*check.path, hub.config.scratch_folder, context, {}});
    replace_agent(hub, &HubState::claude, ClaudeHandle{*check.path, provider}, providers::stop_claude_sessions);
  }
  return entry_with(kClaudeId, ProviderState::Ready, "", claude_models(), provider);
}

HubEntry codex_entry(Hub& hub, const CliCheck& check, const providers::CliContext& context) {
  if (!is_ready(check)) return not_ready_entry(hub, &HubState::codex, kCodexId, check, providers::codex_stop);
  std::shared_ptr<providers::CodexProvider> provider = agent_for(hub, &HubState::codex, *check.path);
  if (!provider) {
    auto user_folder = user_codex_folder(context.environment);
    if (!user_folder) return entry_with(kCodexId, ProviderState::Error, std::move(user_folder.error()), {}, nullptr);
    provider = std::make_shared<providers::CodexProvider>(hub.config.scratch_folder,
                                                          codex_launcher(hub, *check.path, *user_folder, context),
                                                          hub.config.client_version, providers::kCodexStartLimit);
    replace_agent(hub, &HubState::codex, CodexHandle{*check.path, provider}, providers::codex_stop);
  }
  return probe_entry(hub, provider);
}

}  // namespace ramifex::hub
