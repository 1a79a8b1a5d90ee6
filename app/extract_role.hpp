#pragma once
// The executable's second role: started with "--ramifex-extract", a kind word and a path it
// reads that one file into text for its parent and ends, before anything of the desktop starts.
#include <string_view>

namespace ramifex::app {

inline constexpr std::string_view kExtractSwitch = "--ramifex-extract";

// Returns at once when the arguments don't start with the switch. Otherwise the process is an
// extraction child: this never returns, every path ends the process with its exit code
// (0 text on standard output, 2 a reason on standard error, 3 bad arguments or an unreadable
// file).
void run_extract_role_if_asked(int argc, char** argv);

}  // namespace ramifex::app
