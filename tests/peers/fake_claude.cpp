#include <string_view>

#include "tests/peers/fake_claude_reply.hpp"
#include "tests/peers/fake_cli.hpp"

// Stands in for the Claude Code program (`claude`). A reply child is told apart by its first
// argument before any command lookup: its arguments hold the system prompt.
int main(int argc, char** argv) {
  if (argc > 1 && std::string_view(argv[1]) == "-p") return ramifex::peers::run_fake_claude_reply(argc, argv);
  return ramifex::peers::run_fake_cli("fake_claude", argc, argv);
}
