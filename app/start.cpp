#include "app/start.hpp"

#include <malloc.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "app/command_dispatch.hpp"
#include "app/open_request.hpp"
#include "app/page_reload.hpp"
#include "app/quit.hpp"
#include "app/setup.hpp"
#include "app/shell_app_handle.hpp"
#include "app/update/feed_backend.hpp"
#include "core/attachments/extract_helper.hpp"
#include "core/rt/environment.hpp"
#include "platform/shell/shell.hpp"

namespace ramifex::app {

namespace {

constexpr std::string_view kRestartFailed = "Couldn't restart {}: {}";

// The program as it runs now, for a restart: an update replaces the file at this path.
std::filesystem::path executable_path(const char* argv0) {
  std::error_code error;
  auto path = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::path(argv0) : path;
}

[[noreturn]] void restart(const std::filesystem::path& program, const char* argv0) {
  const auto& entries = rt::process_environment().entries();
  std::vector<char*> envp;
  for (const auto& entry : entries) envp.push_back(const_cast<char*>(entry.c_str()));
  envp.push_back(nullptr);
  char* argv[] = {const_cast<char*>(argv0), nullptr};
  ::execve(program.c_str(), argv, envp.data());
  fmt::print(stderr, fmt::runtime(kRestartFailed), program.string(), std::strerror(errno));
  std::fputc('\n', stderr);
  std::_Exit(1);
}

// The self-updater of a build that names a feed; none otherwise.
UpdateBackendFactory update_backend_factory(const shell::AppContext& context, std::filesystem::path program) {
  if (!context.updater) return nullptr;
  return [&context, program = std::move(program)]() -> std::shared_ptr<UpdateBackend> {
    return std::make_shared<FeedBackend>(FeedBackendConfig{
        .endpoint = std::string(context.updater->endpoint),
        .public_key = std::string(context.updater->pubkey),
        .platform_key = this_platform_key(),
        .running_version = std::string(context.identity.version),
        .program = program,
        .ca_file = context.updater->ca_file.empty() ? std::nullopt
                                                    : std::optional<std::filesystem::path>(context.updater->ca_file),
    });
  };
}

}  // namespace

// Large buffers (a canvas view, its JSON text) are made and freed on every change: handing
// them back to the system each time and faulting them in again costs more than the encoding.
void keep_freed_memory() {
  mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
  mallopt(M_TRIM_THRESHOLD, 128 * 1024 * 1024);
}

StartOptions parse_start_options(int argc, const char* const* argv) {
  StartOptions options;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--automation") {
      options.automation = true;
    } else if (!arg.starts_with("--")) {
      options.paths.emplace_back(arg);
    }
  }
  return options;
}

namespace {

// From set-up to the end of the loop; the result is the exit status. A restart never returns.
int run_shell(const shell::AppContext& context, int argc, char** argv, AfterSetup after_setup) {
  // Before GTK starts a thread: the environment snapshot, SIGPIPE, the allocator.
  rt::prepare_process();
  keep_freed_memory();
  attachments::store_helper_command(attachments::running_executable_command());
  const std::filesystem::path program = executable_path(argv[0]);
  const StartOptions options = parse_start_options(argc, argv);

  auto app = std::make_shared<ShellAppHandle>();
  app->state().manage(std::make_shared<PendingOpen>());
  shell::ShellHooks hooks{
      .setup =
          [&]() -> std::expected<void, std::string> {
            SetupInputs inputs{
                .bundle_id = context.identity.identifier,
                .product_name = context.identity.product_name,
                .environment = &rt::process_environment(),
                .make_hub = real_hub_factory(rt::process_environment(), std::string(context.identity.identifier)),
                .install_menu = [&](shell::MenuBar menu) { app->set_menu(std::move(menu)); },
                .version = context.identity.version,
                .make_update_backend = update_backend_factory(context, program),
            };
            auto done = setup_app(app, inputs);
            if (!done) return std::unexpected(setup_failed_message(done.error()));
            if (after_setup) after_setup(app);
            return {};
          },
      .open = [&](std::vector<std::string> uris) { accept_open_request(*app, uris); },
      .exit_requested =
          [&](std::optional<std::int32_t> code) {
            std::shared_ptr<AppHandle> handle = app;
            return on_exit_requested(handle, code) == ExitDecision::Prevent;
          },
      .exit = [&] { on_exit(*app); },
      .page_reloading =
          [&](const nlohmann::json& place) {
            if (auto saved = save_place_for_reload(*app, context.identity.version, place); !saved) {
              std::fprintf(stderr, "%s\n", saved.error().c_str());
            }
          },
  };
  shell::Shell shell(context, std::make_shared<CommandDispatcher>(app),
                     [&](std::string_view id) { on_menu_event(*app, id); },
                     shell::ShellOptions{.automation = options.automation}, std::move(hooks));
  app->attach(shell.handle());
  const int code = shell.run(argv[0], options.paths);
  if (code == kRestartCode) restart(program, argv[0]);
  return code;
}

}  // namespace

void run(const shell::AppContext& context, int argc, char** argv, AfterSetup after_setup) {
  const int code = run_shell(context, argc, argv, std::move(after_setup));
  // The quit has stopped and awaited what writes the user's files. Work nobody waits for at quit
  // (an update check, a provider check) may still be inside its libraries: the process leaves
  // without the exit handlers that would tear those libraries down under it.
  std::fflush(nullptr);
  std::_Exit(code);
}

}  // namespace ramifex::app
