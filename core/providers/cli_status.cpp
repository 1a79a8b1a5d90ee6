/*
 * Turns the output of an agent's status command into a sign-in state with a text for the user.
 * Both checks go through one path: find the program, run it, and hand a finished run to the
 * agent's own judge. A missing program or a failed run is answered before any judge is called.
 * Claude's judge reads a JSON field, while Codex's goes by the exit code and a phrase in the
 * output.
 */
#include "core/providers/cli_status.hpp"

#include <fmt/format.h>

#include "core/json/parse.hpp"
#include "core/providers/cli_locate.hpp"
#include "core/text/utf8.hpp"
#include "core/text/white_space.hpp"

namespace ramifex::providers {

namespace {

constexpr std::string_view kClaudeId = "claude-code";
constexpr std::string_view kCodexId = "codex";
constexpr std::string_view kNotLoggedIn = "not logged in";
constexpr std::size_t kReasonLineScalars = 200;

// How one agent is checked.
struct CliAgent {
  // `id` gives the label used in messages, `program_name` is what the search looks for. `removed`
  // is a view, so its list has to outlive the check.
  std::string_view id;
  std::string_view program_name;
  std::vector<std::string> status_args;
  std::span<const std::string_view> removed;
};

// Locates and runs the status command; a finished run goes to `judge`.
template <class Judge>
CliCheck check_login(const CliAgent& agent, const std::optional<std::filesystem::path>& override_program,
                     const CliContext& context, Judge judge) {
  const std::string_view label = provider_label(agent.id);
  // An override skips the search and isn't tested here; if its file doesn't exist, the run reports
  // CliNotFound and the result is the same NotInstalled as for a failed search.
  std::optional<std::filesystem::path> program = override_program;
  if (!program) program = find_cli(agent.program_name, context.login_path, context.environment);
  if (!program) return CliCheck{not_installed_detail(label), std::nullopt, ProviderState::NotInstalled};

  auto output = run_cli_with_timeout(*program, agent.status_args, agent.removed, context);
  if (!output) {
    if (std::holds_alternative<CliNotFound>(output.error())) {
      return CliCheck{not_installed_detail(label), std::nullopt, ProviderState::NotInstalled};
    }
    return CliCheck{check_failed_detail(label, std::get<std::string>(output.error())), program,
                    ProviderState::Error};
  }
  CliCheck check = judge(*output, label);
  // The judges leave the path empty; it is filled in here for every verdict, errors included.
  check.path = program;
  return check;
}

CliCheck judge_claude(const CliOutput& output, std::string_view label) {
  auto parsed = json::parse(text::trim(output.stdout_text));
  // The node points into `parsed`, which has to stay alive while it is read. The exit code plays
  // no part: {"loggedIn": false} means signed out whatever the code, and a "loggedIn" holding the
  // string "true" counts as unreadable.
  const json::Node* logged_in = parsed && parsed->is_object() ? parsed->find("loggedIn") : nullptr;
  if (logged_in == nullptr || logged_in->kind != json::Kind::boolean) {
    return CliCheck{check_failed_detail(label, kUnreadableOutputReason), {}, ProviderState::Error};
  }
  if (logged_in->boolean) return CliCheck{"", {}, ProviderState::Ready};
  return CliCheck{signed_out_detail(label), {}, ProviderState::SignedOut};
}

std::string ascii_lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    // Only ASCII letters change, so the bytes of multi-byte UTF-8 characters pass through
    // untouched.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

// The first line that is not blank, trimmed and cut to 200 characters; empty when none.
std::string_view first_output_line(std::string_view text) {
  // For "\r\n  \nbad flag\r\n" the first two lines trim to nothing and "bad flag" is returned. The
  // result is a view into `text`, so the caller's string has to outlive it.
  while (!text.empty()) {
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    line = text::trim(line);
    if (!line.empty()) return text::first_scalars(line, kReasonLineScalars);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return {};
}

CliCheck judge_codex(const CliOutput& output, std::string_view label) {
  const std::string combined = output.stdout_text + output.stderr_text;
  // The phrase outweighs the exit code: "Not logged in" with code 0 still means signed out. Either
  // output may carry it, in any letter case.
  const bool says_signed_out = ascii_lower(combined).find(kNotLoggedIn) != std::string::npos;
  if (output.success && !says_signed_out) return CliCheck{"", {}, ProviderState::Ready};
  if (says_signed_out) return CliCheck{signed_out_detail(label), {}, ProviderState::SignedOut};
  std::string reason = exit_code_reason(output.exit_code);
  // With code 2 and "bad flag" as the first line, the reason becomes "it exited with code 2 (bad
  // flag)". Standard output comes first in `combined`, so its lines are preferred over those of
  // standard error.
  if (auto line = first_output_line(combined); !line.empty()) reason = fmt::format("{} ({})", reason, line);
  return CliCheck{check_failed_detail(label, reason), {}, ProviderState::Error};
}

}  // namespace

std::string not_installed_detail(std::string_view label) {
  return fmt::format("{} isn't installed. Models & keys shows how to install it, then press Check again.",
                     label);
}

std::string signed_out_detail(std::string_view label) {
  return fmt::format("{} isn't signed in. Sign in from Models & keys.", label);
}

// The reason lands in the middle of a sentence, which is why reasons start in lower case and have
// no full stop.
std::string check_failed_detail(std::string_view label, std::string_view reason) {
  return retry_detail(fmt::format("Couldn't check {}: {}", label, reason));
}

CliCheck check_claude_login(const std::optional<std::filesystem::path>& override_program,
                            const CliContext& context) {
  const CliAgent claude{kClaudeId, "claude", {"auth", "status"}, kClaudeRemovedVariables};
  return check_login(claude, override_program, context, judge_claude);
}

CliCheck check_codex_login(const std::optional<std::filesystem::path>& override_program,
                           const CliContext& context) {
  const CliAgent codex{kCodexId, "codex", {"login", "status"}, kCodexStatusRemovedVariables};
  return check_login(codex, override_program, context, judge_codex);
}

}  // namespace ramifex::providers
