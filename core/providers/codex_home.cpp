/*
 * Sets up a Codex home that belongs to Ramifex and starts `codex app-server` with it. Preparation
 * refuses the user's own folder, creates the settings folder, removes project instructions, writes
 * the configuration and links the sign-in, in that order. Only then is the child spawned, with its
 * three standard streams piped. The first failure ends the sequence and becomes a sentence for the
 * user. A separate thread drains standard error into a bounded tail, which is shared with the
 * connection so it can quote the app-server's last words.
 */
#include "core/providers/codex_home.hpp"

#include <array>
#include <iostream>
#include <system_error>

#include <fmt/format.h>

#include "core/model/io_error.hpp"
#include "core/providers/shell_env.hpp"
#include "core/rt/task.hpp"
#include "core/store/atomic_write.hpp"
#include "core/store/path_text.hpp"

namespace ramifex::providers {

namespace {

namespace fs = std::filesystem;
using Failed = std::unexpected<std::string>;

constexpr std::size_t kCodexStderrReadBytes = 4096;
// Codex reads instructions from these names in its home, so neither may stay in the settings
// folder.
constexpr std::string_view kAgentsFiles[] = {"AGENTS.md", "AGENTS.override.md"};

std::string error_text(const std::error_code& error) {
  return model::IoError::from_errno(error.value()).to_string();
}

std::string error_text(const model::IoError& error) { return error.to_string(); }

// Repairs are not failures; standard error is their only report.
void report_repair(const std::string& line) { std::cerr << "Ramifex: " << line << '\n' << std::flush; }

// The canonical form, or the path itself while it cannot be resolved (not created yet, say).
fs::path canonical_or_same(const fs::path& path) {
  std::error_code error;
  fs::path canonical = fs::canonical(path, error);
  return error ? path : canonical;
}

std::expected<void, std::string> guard_own_folder(const CodexHomePaths& paths) {
  // The paths are compared as written and then resolved, so a settings folder that is a link to
  // the user's folder, or another spelling of it, is caught too. This has to run before anything
  // is created or removed.
  if (paths.settings_folder == paths.user_folder ||
      canonical_or_same(paths.settings_folder) == canonical_or_same(paths.user_folder)) {
    return Failed(codex_own_folder_reason(paths.settings_folder));
  }
  return {};
}

// Removes a folder with everything in it, or any other entry itself, links unfollowed.
std::expected<void, std::string> remove_entry(const fs::path& entry, bool is_folder) {
  std::error_code error;
  if (is_folder) {
    fs::remove_all(entry, error);
  } else {
    fs::remove(entry, error);
  }
  // Removing an entry that is already gone sets no error in either call, so it counts as success.
  if (error) return Failed(error_text(error));
  return {};
}

std::expected<void, std::string> remove_project_instructions(const fs::path& folder) {
  for (std::string_view name : kAgentsFiles) {
    const fs::path entry = folder / name;
    std::error_code error;
    // Looks at the entry itself, so a link whose target is missing is still found and removed.
    const fs::file_status status = fs::symlink_status(entry, error);
    // Tested before `error`, which may also be set when the file simply doesn't exist.
    if (status.type() == fs::file_type::not_found) continue;
    if (error) return Failed(error_text(error));
    // The status doesn't follow links, so a link to a folder is not taken for a folder: only the
    // link goes and its target keeps its contents.
    if (auto removed = remove_entry(entry, fs::is_directory(status)); !removed) return removed;
    report_repair(fmt::format("removed {} from its Codex home", store::path_text(entry)));
  }
  return {};
}

// True when the link already points at `target`, compared as written, neither resolved.
std::expected<bool, std::string> clear_link_place(const fs::path& link, const fs::path& target) {
  // False means the caller still has to make the link, whether the place is empty or holds
  // something the rename will replace.
  std::error_code error;
  const fs::file_status status = fs::symlink_status(link, error);
  if (status.type() == fs::file_type::not_found) return false;
  if (error) return Failed(error_text(error));
  if (fs::is_symlink(status)) {
    const fs::path current = fs::read_symlink(link, error);
    if (error) return Failed(error_text(error));
    if (current == target) return true;
    report_repair(fmt::format("{} pointed somewhere other than {}; relinking it", store::path_text(link),
                              store::path_text(target)));
    return false;
  }
  const bool is_folder = fs::is_directory(status);
  report_repair(fmt::format("{} was a {} instead of a link to {} (the logins may have drifted); "
                            "replacing it with the link",
                            store::path_text(link), is_folder ? "folder" : "file", store::path_text(target)));
  // A file stays for the rename to replace.
  if (is_folder) {
    // A rename can't put a link over a folder, so the folder has to go first.
    if (auto removed = remove_entry(link, true); !removed) return std::unexpected(removed.error());
  }
  return false;
}

// Builds the link under a temporary name and renames it over auth.json, so a file or stale link
// there is replaced in one step. The target need not exist yet: the link can be made before the
// user has signed in and works once the file appears.
std::expected<void, std::string> link_sign_in(const CodexHomePaths& paths) {
  const fs::path link = paths.settings_folder / "auth.json";
  const fs::path target = paths.user_folder / "auth.json";
  auto linked = clear_link_place(link, target);
  if (!linked) return std::unexpected(linked.error());
  if (*linked) return {};
  const fs::path temporary = paths.settings_folder / ".auth.json.tmp";
  std::error_code error;
  // A leftover from an interrupted run would make creating the link fail. Each later step runs
  // only while `error` is clear, so the check at the end reports the first failure.
  fs::remove(temporary, error);
  if (!error) fs::create_symlink(target, temporary, error);
  if (!error) fs::rename(temporary, link, error);
  if (error) return Failed(error_text(error));
  return {};
}

// The guard comes first because the steps after it delete and overwrite files in the settings
// folder. An existing folder is fine, so this can run before every start.
std::expected<void, std::string> prepare_folder(const CodexHomePaths& paths) {
  if (auto guarded = guard_own_folder(paths); !guarded) return guarded;
  std::error_code error;
  fs::create_directories(paths.settings_folder, error);
  if (error) return Failed(error_text(error));
  if (auto removed = remove_project_instructions(paths.settings_folder); !removed) return removed;
  // Written without following a link planted at either name, so nothing outside the folder
  // is ever written through it.
  auto written = store::write_atomic(paths.settings_folder / "config.toml",
                                     paths.settings_folder / ".config.toml.tmp", kCodexConfigToml);
  if (!written) return Failed(error_text(written.error()));
  return link_sign_in(paths);
}

std::expected<CodexAppServer, std::string> start_app_server(const CodexHomePaths& paths,
                                                            const CliContext& context) {
  std::error_code error;
  fs::create_directories(paths.working_folder, error);
  if (error) return Failed(error_text(error));

  // A copy, so setting the Codex home here leaves the caller's environment as it was.
  rt::Environment base = context.environment;
  base.set(kCodexHomeVariable, store::path_text(paths.settings_folder));
  rt::SpawnOptions options;
  options.program = paths.program;
  options.args = {"app-server"};
  options.environment = agent_environment(base, context.login_path, kCodexAppServerRemovedVariables);
  options.working_dir = paths.working_folder;
  options.stdin_mode = rt::Stdio::Pipe;
  options.stdout_mode = rt::Stdio::Pipe;
  options.stderr_mode = rt::Stdio::Pipe;
  auto child = rt::spawn_child(options);
  if (!child) return Failed(error_text(child.error()));

  rt::UniqueFd input = child->take_stdin();
  rt::UniqueFd output = child->take_stdout();
  rt::UniqueFd errors = child->take_stderr();
  if (!input || !output || !errors) return Failed(std::string(kChildPipeMissing));
  auto tail = std::make_shared<CodexStderrTail>();
  // Started before the child is handed over, because an app-server that fills an unread
  // standard-error pipe would block.
  codex_stderr_tail(std::move(errors), tail);
  return CodexAppServer{std::move(*child), std::move(input), std::move(output), std::move(tail)};
}

}  // namespace

// Keeps only the newest bytes. If the limit were 10, with 8 held and 5 added, the size would be 13
// and the first 3 would go. The cut ignores character boundaries.
void CodexStderrTail::append(std::string_view piece) {
  std::lock_guard lock(mutex_);
  bytes_.append(piece);
  if (bytes_.size() > kCodexStderrTailBytes) bytes_.erase(0, bytes_.size() - kCodexStderrTailBytes);
}

std::string CodexStderrTail::bytes() const {
  // The copy is made under the lock, since the standard-error thread may be appending at the same
  // time.
  std::lock_guard lock(mutex_);
  return bytes_;
}

std::string codex_prepare_failed(const fs::path& settings_folder, std::string_view reason) {
  return fmt::format("Couldn't prepare Ramifex's Codex settings in {}: {}", store::path_text(settings_folder),
                     reason);
}

std::string codex_start_failed(const fs::path& program, std::string_view reason) {
  return fmt::format("Couldn't start Codex at {}: {}. Is it installed?", store::path_text(program), reason);
}

std::string codex_own_folder_reason(const fs::path& settings_folder) {
  return fmt::format("Ramifex's Codex settings folder {} is your own Codex folder; Ramifex won't change it",
                     store::path_text(settings_folder));
}

std::expected<CodexAppServer, std::string> prepare_codex_home(const CodexHomePaths& paths,
                                                              const CliContext& context) {
  // The two stages fail with different sentences: this one names the settings folder and means no
  // child was started, the next names the program.
  if (auto prepared = prepare_folder(paths); !prepared) {
    return Failed(codex_prepare_failed(paths.settings_folder, prepared.error()));
  }
  auto started = start_app_server(paths, context);
  if (!started) return Failed(codex_start_failed(paths.program, started.error()));
  return started;
}

// The thread shares ownership of the tail, so the tail stays valid whichever of the thread and the
// connection ends first. No token stops it.
void codex_stderr_tail(rt::UniqueFd pipe, std::shared_ptr<CodexStderrTail> tail) {
  rt::spawn("codex-stderr", [pipe = std::move(pipe), tail = std::move(tail)] {
    std::array<char, kCodexStderrReadBytes> buffer;
    while (true) {
      auto count = pipe.read_some(buffer);
      // A read error and the end of the pipe both end the thread; what was collected stays in the
      // tail.
      if (!count || *count == 0) return;
      tail->append(std::string_view(buffer.data(), *count));
    }
  });
}

}  // namespace ramifex::providers
