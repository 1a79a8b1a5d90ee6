/*
 * Opens, creates and renames canvases and stores the folder in which untitled ones are made.
 * Opening and creating both load the new canvas first and only then call switch_to, which stops
 * the open canvas and builds the session that answers. A rename works on the open engine under its
 * canvas mutex and either moves the folder at once or leaves the name pending while work is
 * running. Settings are read, changed and saved under the settings lock.
 */
#include "app/commands/canvas_commands.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

#include <fmt/format.h>

#include "app/app_events.hpp"
#include "app/commands/canvas_switch.hpp"
#include "app/commands/error_text.hpp"
#include "app/commands/open_view.hpp"
#include "app/open_request.hpp"
#include "app/settings.hpp"
#include "core/engine/busy.hpp"
#include "core/engine/identity.hpp"
#include "core/store/canvas_folder.hpp"
#include "core/store/package.hpp"
#include "core/store/path_text.hpp"

namespace ramifex::app::commands {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kMarkerFile = "ramifex.json";
constexpr std::string_view kPackageExtension = "ramifex";

void reject_error(CommandCall& call, const model::CoreError& error) { call.reply.reject(error_text(error)); }

// Opens the loaded or created canvas in place of the open one, whose work stops first.
void switch_to(CommandCall& call, model::Canvas canvas) {
  // The old canvas must stop before the new engine takes the slot; the limit comes from
  // CommandLimits, five seconds unless other limits are registered.
  close_canvas_for_switch(*call.app, *call.state, call.limits().switch_stop);
  build_canvas_session(call, std::move(canvas));
}

// The open canvas's folder, when a canvas is open.
std::optional<fs::path> open_folder(const AppState& state) {
  auto engine = open_canvas(state);
  if (!engine) return std::nullopt;
  // The path is copied out under the mutex, because a rename can change it.
  return (*engine)->canvas->lock()->path;
}

void canvas_open(CommandCall& call) {
  fs::path path = call.args.get<std::string>("path");
  // A file lying directly in a canvas folder (its "ramifex.json") opens that canvas.
  if (!is_package_path(path) && is_package_path(path.parent_path())) path = path.parent_path();
  // Opening the canvas that is already open only answers its view, so its engine and running
  // replies are left alone.
  if (auto folder = open_folder(*call.state); folder && same_canvas_folder(*folder, path)) {
    answer_open_view(call);
    return;
  }
  std::error_code error;
  // With an error code the test doesn't throw: a missing path or an unreadable folder counts as no
  // canvas.
  if (!fs::is_regular_file(path / kMarkerFile, error)) {
    call.reply.reject(not_a_canvas_message(path));
    return;
  }
  // Read before the open canvas stops, so that a canvas that fails to load leaves it running.
  auto canvas = store::open_canvas_folder(path);
  if (!canvas) return reject_error(call, canvas.error());
  switch_to(call, std::move(*canvas));
}

void canvas_create(CommandCall& call) {
  fs::path path = call.args.get<std::string>("path");
  // The extension includes its dot, so "Plan" has an empty one and gets the suffix, while
  // "Plan.ramifex" stays as it is.
  const std::string extension = path.extension().string();
  // Letter case counts here: "Plan.RAMIFEX" becomes "Plan.RAMIFEX.ramifex".
  if (extension != fmt::format(".{}", kPackageExtension)) path += std::string(store::PACKAGE_SUFFIX);
  const auto last = store::last_path_name(path);
  // The stem drops only the last extension: "My.plan.ramifex" is named "My.plan". A path without a
  // last name takes the default name.
  const std::string name =
      last ? store::path_text(fs::path(*last).stem()) : std::string(store::DEFAULT_CANVAS_NAME);
  auto canvas = store::create_canvas_folder(path, name);
  if (!canvas) return reject_error(call, canvas.error());
  switch_to(call, std::move(*canvas));
}

// The canvas folder of the settings, when it names an existing folder by an absolute path.
std::optional<fs::path> usable_canvas_folder(const AppState& state) {
  const auto folder = load_settings(state.data_folder).canvas_folder;
  if (!folder || !folder->starts_with('/')) return std::nullopt;
  std::error_code error;
  if (!fs::is_directory(*folder, error)) return std::nullopt;
  return fs::path(*folder);
}

void canvas_create_untitled(CommandCall& call) {
  const auto folder = usable_canvas_folder(*call.state);
  if (!folder) {
    // No usable folder is an answer, not a failure: the page receives null and no canvas is made.
    call.reply.resolve_text("null");
    return;
  }
  for (int n = 1; n <= kUntitledNames; ++n) {
    const std::string name = untitled_name(n);
    const fs::path candidate = *folder / (name + std::string(store::PACKAGE_SUFFIX));
    // Creating the folder is also the test for a free name, in one step, so two callers can't both
    // take "Untitled". If "Untitled" and "Untitled 2" exist, the third round tries "Untitled 3".
    // An error other than an existing name ends the search.
    if (::mkdir(candidate.c_str(), 0777) != 0) {
      if (errno == EEXIST) continue;
      return reject_error(call, model::CoreError::io(model::IoError::from_errno(errno)));
    }
    auto canvas = store::create_canvas_folder(candidate, name);
    if (!canvas) {
      std::error_code ignored;
      // The folder was made by this call a moment ago, so it is removed with its partial contents,
      // and the reply carries the creation error even if the removal fails.
      fs::remove_all(candidate, ignored);
      return reject_error(call, canvas.error());
    }
    return switch_to(call, std::move(*canvas));
  }
  call.reply.reject(kNoFreeCanvasName);
}

// Creates and removes the probe file; the error's text when the folder takes no new file.
// The name is the same for every call of this process, so two calls at once on one folder
// would find each other's probe and report a writable folder as refused: they take turns.
std::optional<std::string> probe_writable(const fs::path& folder) {
  static std::mutex probing;
  const std::lock_guard lock(probing);
  const fs::path probe = folder / write_probe_name();
  // O_EXCL makes the call fail on an existing name, so an existing file is never opened here and
  // then unlinked.
  const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return model::IoError::from_errno(errno).to_string();
  ::close(fd);
  ::unlink(probe.c_str());
  return std::nullopt;
}

void canvas_folder_set(CommandCall& call) {
  const std::string& path = call.args.get<std::string>("path");
  // Refuses relative paths and the empty text; usable_canvas_folder ignores such values when it
  // reads the setting.
  if (!path.starts_with('/')) return call.reply.reject(kChooseAFolder);
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return call.reply.reject(kFolderMissing);
  if (!S_ISDIR(info.st_mode)) return call.reply.reject(kChooseAFolder);
  if (auto failure = probe_writable(path)) return call.reply.reject(folder_not_writable_message(*failure));
  // The lock spans load, change and save, so another holder of it can't store settings in between
  // that this save would overwrite.
  std::lock_guard lock(settings_lock());
  AppSettings settings = load_settings(call.state->data_folder);
  settings.canvas_folder = path;
  if (auto saved = save_settings(call.state->data_folder, settings); !saved) return call.reply.reject(saved.error());
  call.reply.resolve_text(serialize_settings(settings));
}

// What rename_canvas did. The paths in `move` are filled only for Moved.
struct RenameDecision {
  enum class Kind { Unchanged, Pending, Moved } kind = Kind::Unchanged;
  engine::RenameOutcome::Moved move;
};

// Under the canvas mutex (and, when idle, the busy map's lock across the move).
std::expected<RenameDecision, std::string> rename_canvas(engine::Engine& engine, const std::string& name) {
  auto canvas = engine.canvas->lock();
  // Asking for the name the folder already has also cancels a rename that was still waiting.
  if (name == store::canvas_name_from_path(canvas->path)) {
    auto identity = engine.identity->lock();
    identity->pending_name.reset();
    identity->display_name = name;
    return RenameDecision{};
  }
  // Tested before the idle check, so a target that can't be used is refused now and not after a
  // wait.
  if (auto target = store::check_move_target(canvas->path, name); !target) return std::unexpected(error_text(target.error()));
  // While this result lives it keeps the busy map locked, so no reply can start between the test
  // and the move.
  auto idle = engine::canvas_is_idle(*engine.busy_map, *engine.import_map);
  if (!idle) {
    engine::defer_canvas_rename(engine, name);
    return RenameDecision{RenameDecision::Kind::Pending, {}};
  }
  auto moved = store::move_canvas(*canvas, name);
  // The identity follows canvas->path whether or not the move succeeded, and the waiting name is
  // cleared in both cases, so this comes before the result is examined.
  auto identity = engine.identity->lock();
  identity->pending_name.reset();
  identity->display_name = store::canvas_name_from_path(canvas->path);
  identity->folder_path = canvas->path;
  if (!moved) {
    // A file-system error gets a sentence with the wanted name and the name now shown; other
    // errors keep their own text.
    if (std::holds_alternative<model::CoreError::Io>(moved.error().value)) {
      return std::unexpected(engine::rename_failed_message(name, identity->display_name, moved.error()));
    }
    return std::unexpected(error_text(moved.error()));
  }
  return RenameDecision{RenameDecision::Kind::Moved, {moved->old_path, moved->new_path}};
}

void canvas_rename(CommandCall& call) {
  auto engine = open_canvas(*call.state);
  if (!engine) return call.reply.reject(engine.error());
  auto name = store::validate_canvas_name(call.args.get<std::string>("name"));
  if (!name) return call.reply.reject(name.error());
  auto decision = rename_canvas(**engine, *name);
  if (!decision) return call.reply.reject(decision.error());
  // rename_canvas has returned, so the canvas mutex is free here. A move is reported with its old
  // and new paths; an unchanged or pending name only refreshes the window title.
  if (decision->kind == RenameDecision::Kind::Moved) {
    report_rename(*call.app, call.state->data_folder, **engine, engine::RenameOutcome{decision->move});
  } else {
    call.app->set_main_window_title(engine::canvas_name(**engine));
  }
  answer_open_view(call);
}

}  // namespace

std::string not_a_canvas_message(const fs::path& path) {
  const auto name = store::last_path_name(path);
  return fmt::format("{} isn't a Ramifex canvas.", name ? *name : store::path_text(path));
}

std::string folder_not_writable_message(std::string_view cause) {
  return fmt::format("Ramifex can't save canvases in that folder: {}", cause);
}

std::string untitled_name(int n) { return n == 1 ? std::string("Untitled") : fmt::format("Untitled {}", n); }

// The process id keeps the probes of two running instances apart.
std::string write_probe_name() { return fmt::format(".ramifex-write-check-{}", ::getpid()); }

// The names must match those in the command table. emplace keeps an entry that is already there,
// so a second body under the same name would be ignored.
void register_canvas_commands(CommandBodies& bodies) {
  bodies.emplace("canvas_create", canvas_create);
  bodies.emplace("canvas_create_untitled", canvas_create_untitled);
  bodies.emplace("canvas_open", canvas_open);
  bodies.emplace("canvas_folder_set", canvas_folder_set);
  bodies.emplace("canvas_rename", canvas_rename);
}

}  // namespace ramifex::app::commands
