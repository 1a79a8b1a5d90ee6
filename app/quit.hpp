// Quitting without cutting off a reply silently: an exit requested while replies run or files
// are read is held back once, the replies are stopped within a limit, a rename that waited for
// them is applied, sign-ins are cancelled and the agents stopped before the process ends.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

#include "app/app_handle.hpp"
#include "app/app_state.hpp"
#include "core/engine/engine.hpp"

namespace ramifex::app {

inline constexpr std::string_view kRepliesDidNotStop = "A reply did not stop in time; quitting anyway.";
inline constexpr std::string_view kRenameDropped = "A reply did not stop in time; the canvas keeps its old name.";

inline constexpr std::chrono::milliseconds kReplyStopLimit{3000};
inline constexpr std::chrono::milliseconds kSignInStopLimit{1000};

enum class ExitDecision { Proceed, Prevent };

// Decides an exit request: held back (and the quit task started) the first time it comes
// while the open canvas is busy; a restart starts the quit task but is never held back.
ExitDecision on_exit_requested(const std::shared_ptr<AppHandle>& app, std::optional<std::int32_t> code);

// The final step before the process ends, on the main thread: stops the replies (3 s), the
// sign-ins (1 s) and the agents. Runs on every exit.
void on_exit(AppHandle& app);

// Stops the open canvas's work within `limit`, applies or drops a waiting rename, then
// cancels sign-ins and shuts the hub down. Always completes.
void stop_replies_for_quit(std::chrono::milliseconds limit, AppHandle& app, const AppState& state);

// Starts the quit task, which stops the replies and then asks for an exit with status 0.
void spawn_quit_task(std::shared_ptr<AppHandle> app);

// Applies a rename that waited, when the canvas is idle: true when one was tried (its
// outcome reported), false when there was none or the canvas is busy.
bool finish_pending_rename(AppHandle& app, const std::filesystem::path& data_folder, engine::Engine& engine);

}  // namespace ramifex::app
