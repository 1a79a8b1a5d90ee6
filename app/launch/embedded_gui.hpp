// The desktop half of the executable: the application's window, web view and key store as a
// shared object embedded in section ".ramifex.gui" (app/launch/embedded_object), so a process
// started in another role (the extraction child) maps none of the GUI libraries and pays none
// of their start.
#pragma once

#include <string_view>

namespace ramifex::app {

// The section of the executable that holds the shared object.
inline constexpr std::string_view kGuiSection = ".ramifex.gui";
// The function the shared object exports: the application's `main`.
inline constexpr const char* kGuiEntry = "ramifex_gui_main";

// Loads the embedded object and runs the application; the result is the exit status. A
// failure to load is told on standard error and ends with status 1.
int run_embedded_gui(int argc, char** argv);

}  // namespace ramifex::app
