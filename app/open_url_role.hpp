#pragma once
// The executable's third role: the opener an agent's sign-in program finds in BROWSER. It hands
// the sign-in page to the desktop's default browser from a session of its own, so a browser it
// has to start never joins the sign-in's process group, which is killed when the sign-in stops.
#include <optional>
#include <string>
#include <string_view>

namespace ramifex::app {

inline constexpr std::string_view kOpenUrlSwitch = "--ramifex-open-url";

// BROWSER for a sign-in program: this executable with the switch. None when the executable's
// path cannot be read or holds white space, ":" or "%", which BROWSER's syntax would split.
std::optional<std::string> sign_in_browser_command();

// Returns at once when the first argument is not the switch. Otherwise the process opens the
// one "http://" or "https://" address that follows and ends: 0 when the desktop launched it,
// 1 for bad arguments, a failed launch, or none within 10 s.
void run_open_url_role_if_asked(int argc, char** argv);

}  // namespace ramifex::app
