/*
 * Keeps a per-thread list of held ranked locks: check runs before a blocking lock, acquired after
 * any successful one, released before the unlock.
 */
#include "core/rt/ordered_mutex.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <fmt/format.h>

namespace ramifex::rt::lock_order {

namespace {

struct Held {
  const void* mutex;
  int rank;
  const char* name;
};

// The locks this thread holds, in the order it took them.
thread_local std::vector<Held> held_locks;

std::string violation_text(const char* taking, int taking_rank, const char* held, int held_rank) {
  return fmt::format("ramifex: lock order violated: taking \"{}\" (rank {}) while holding \"{}\" (rank {})",
                     taking, taking_rank, held, held_rank);
}

}  // namespace

// An equal rank fails too: holding 20, a thread may take 30 but not 20. The whole list is searched
// because try_lock may add ranks out of order.
void check(int rank, const char* name) {
  auto highest = std::max_element(held_locks.begin(), held_locks.end(),
                                  [](const Held& a, const Held& b) { return a.rank < b.rank; });
  if (highest == held_locks.end() || highest->rank < rank) return;
  std::fprintf(stderr, "%s\n", violation_text(name, rank, highest->name, highest->rank).c_str());
  std::abort();
}

void acquired(const void* mutex, int rank, const char* name) {
  held_locks.push_back(Held{mutex, rank, name});
}

void released(const void* mutex) {
  auto it = std::find_if(held_locks.rbegin(), held_locks.rend(),
                         [mutex](const Held& held) { return held.mutex == mutex; });
  // Locks may be released in any order, so the newest match goes. std::next is needed because a
  // reverse iterator's base() points one element past it.
  if (it != held_locks.rend()) held_locks.erase(std::next(it).base());
}

}  // namespace ramifex::rt::lock_order
