// Handing work to the GTK main thread: everything GTK touches runs there, and other threads
// post to it without waiting.
#pragma once

#include <functional>

namespace ramifex::shell {

// Runs `work` on the default main context at its next turn; safe from any thread, returns at
// once (also on the main thread, where it never runs `work` before returning).
void post_to_main_loop(std::function<void()> work);

}  // namespace ramifex::shell
