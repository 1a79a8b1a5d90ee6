/*
 * Hands posted work to the main loop without using the attached shell.
 */
#include "app/shell_app_handle.hpp"

#include "platform/shell/main_loop.hpp"

namespace ramifex::app {

void ShellAppHandle::post(std::function<void()> work) { shell::post_to_main_loop(std::move(work)); }

}  // namespace ramifex::app
