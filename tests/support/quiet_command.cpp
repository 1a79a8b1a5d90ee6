/*
 * Runs a command through std::system and turns a nonzero result, including a shell that cannot be
 * started, into an exception.
 */
#include "tests/support/quiet_command.hpp"

#include <cstdlib>
#include <stdexcept>

#include <fmt/format.h>

namespace ramifex::testing {

void run_quietly(const std::string& command, std::string_view what) {
  if (std::system((command + " </dev/null >/dev/null 2>&1").c_str()) != 0) {
    throw std::runtime_error(fmt::format("{} failed: {}", what, command));
  }
}

}  // namespace ramifex::testing
