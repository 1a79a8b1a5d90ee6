#pragma once
// The process-wide reaper of children that were dropped without a wait. It waits for those pids
// alone (WNOHANG, one pid at a time), never for "any child": the GUI libraries have children of
// their own and reap them themselves.
#include <sys/types.h>

namespace ramifex::rt {

// Reaps `pid`, a child of this process that has been killed or is ending, once it has ended.
void reap_in_background(pid_t pid);

}  // namespace ramifex::rt
