#include "app/start.hpp"

#include <csignal>
#include <string_view>

#include "app/command_dispatch.hpp"
#include "platform/shell/shell.hpp"

namespace ramifex::app {

StartOptions parse_start_options(int argc, const char* const* argv) {
  StartOptions options;
  for (int i = 0; i < argc; ++i) {
    if (i > 0 && std::string_view(argv[i]) == "--automation") {
      options.automation = true;
    } else {
      options.shell_args.emplace_back(argv[i]);
    }
  }
  return options;
}

int run(const shell::AppContext& context, int argc, char** argv) {
  std::signal(SIGPIPE, SIG_IGN);
  StartOptions options = parse_start_options(argc, argv);
  shell::Shell shell(context, std::make_shared<CommandDispatcher>(), nullptr, {.automation = options.automation});
  std::vector<char*> shell_argv;
  for (auto& arg : options.shell_args) shell_argv.push_back(arg.data());
  shell_argv.push_back(nullptr);
  return shell.run(static_cast<int>(options.shell_args.size()), shell_argv.data());
}

}  // namespace ramifex::app
