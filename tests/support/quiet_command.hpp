#pragma once
// Runs one of the tools tests make keys and certificates with.
#include <string>
#include <string_view>

namespace ramifex::testing {

// Runs a shell command with no input and its output dropped (a tool that asks would otherwise
// wait on the terminal); throws, naming `what` and the command, when it fails.
void run_quietly(const std::string& command, std::string_view what);

}  // namespace ramifex::testing
