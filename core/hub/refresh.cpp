#include "core/hub/refresh.hpp"

#include <array>
#include <mutex>
#include <utility>

#include <fmt/format.h>

#include "core/hub/agents.hpp"
#include "core/hub/api_key_check.hpp"
#include "core/rt/blocking_pool.hpp"
#include "core/rt/task.hpp"

namespace ramifex::hub {
namespace {

using providers::CliCheck;
using providers::HubEntry;
using providers::ProviderState;

constexpr std::array<std::string_view, 3> kApiKeyIds{"anthropic", "openai", "openrouter"};

// "Couldn't check {}. Press Check again.": a check that crashed instead of answering.
std::string crashed_check_detail(std::string_view id) {
  return providers::retry_detail(fmt::format("Couldn't check {}", providers::provider_label(id)));
}

HubEntry crashed_entry(std::string_view id) {
  return HubEntry{providers::new_provider_status(id, ProviderState::Error, crashed_check_detail(id), {}), nullptr};
}

struct CheckedAgent {
  CliCheck check;
  providers::CliContext context;  // the one the check ran in
};

rt::Task<CheckedAgent> start_agent_check(Hub& hub, CliCheck (*check_login)(const std::optional<std::filesystem::path>&,
                                                                           const providers::CliContext&),
                                         const std::optional<std::filesystem::path>& program) {
  return rt::BlockingPool::shared().submit([&hub, check_login, program] {
    providers::CliContext context = hub.config.cli_context();
    CliCheck check = check_login(program, context);
    return CheckedAgent{std::move(check), std::move(context)};
  });
}

CheckedAgent joined_check(rt::Task<CheckedAgent>& task, std::string_view id) {
  auto checked = task.join();
  if (checked) return std::move(*checked);
  return CheckedAgent{CliCheck{crashed_check_detail(id), std::nullopt, ProviderState::Error}, {}};
}

// An API-key result counts only when the hub's key record still agrees with the key it used:
// a key deleted or saved meanwhile keeps what that command wrote.
void merge_api_key_check(HubState& state, ApiKeyCheck check) {
  auto recorded = state.key_record.find(check.id);
  const bool agrees = recorded != state.key_record.end() ? recorded->second == check.key : !check.key;
  if (!agrees) return;
  if (check.key && check.object) {
    state.provider_cache.insert_or_assign(check.id, CachedHttpProvider{std::move(*check.object), *check.key});
  } else {
    state.provider_cache.erase(check.id);
  }
  replace_hub_entry(state, std::move(check.entry));
}

}  // namespace

std::vector<providers::ProviderStatus> refresh_provider_statuses(Hub& hub) {
  std::unique_lock refreshing(hub.refresh_lock);

  auto claude_task = start_agent_check(hub, providers::check_claude_login, hub.config.claude_program);
  auto codex_task = start_agent_check(hub, providers::check_codex_login, hub.config.codex_program);
  CheckedAgent claude = joined_check(claude_task, "claude-code");
  CheckedAgent codex = joined_check(codex_task, "codex");

  HubEntry claude_entry = claude_code_entry(hub, claude.check, claude.context);

  // Each branch on a thread of its own: they wait for pool work (the key store reads), and a
  // pool thread waiting for the pool could starve it.
  auto codex_branch = rt::spawn("refresh codex", [&hub, &codex] { return codex_entry(hub, codex.check, codex.context); });
  std::vector<rt::Task<ApiKeyCheck>> key_branches;
  for (std::string_view id : kApiKeyIds) {
    key_branches.push_back(rt::spawn(fmt::format("refresh {}", id), [&hub, id] { return check_api_key_provider(hub, id); }));
  }
  auto codex_result = codex_branch.join();
  HubEntry codex_entry_now = codex_result ? std::move(*codex_result) : crashed_entry("codex");
  std::vector<ApiKeyCheck> key_checks;
  for (std::size_t i = 0; i < key_branches.size(); ++i) {
    auto checked = key_branches[i].join();
    key_checks.push_back(checked ? std::move(*checked)
                                 : ApiKeyCheck{std::nullopt, crashed_entry(kApiKeyIds[i]), std::nullopt,
                                               std::string(kApiKeyIds[i])});
  }

  std::vector<providers::ProviderStatus> statuses;
  {
    auto state = hub.state.lock();
    replace_hub_entry(*state, std::move(claude_entry));
    replace_hub_entry(*state, std::move(codex_entry_now));
    for (ApiKeyCheck& check : key_checks) merge_api_key_check(*state, std::move(check));
    statuses = providers::clone_provider_statuses(state->entries);
  }
  return statuses;
}

}  // namespace ramifex::hub
