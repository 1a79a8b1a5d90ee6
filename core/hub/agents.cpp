#include "core/hub/agents.hpp"

#include <pwd.h>
#include <unistd.h>

#include <vector>

namespace ramifex::hub {
namespace {

using providers::HubEntry;
using providers::ProviderState;

HubEntry check_entry(std::string_view id, const providers::CliCheck& check) {
  return HubEntry{providers::new_provider_status(id, check.state, check.detail, {}), nullptr};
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

HubEntry claude_code_entry(Hub&, const providers::CliCheck& check) { return check_entry("claude-code", check); }

HubEntry codex_entry(Hub&, const providers::CliCheck& check, const rt::Environment&) {
  return check_entry("codex", check);
}

}  // namespace ramifex::hub
