// Saves one file over and over with the store's atomic write until it is killed.
// Usage: atomic_writer TARGET. Prints "ready" once the first save has landed.
// The contents cycle through atomic_writer_contents.hpp, so a reader can tell a whole
// file from a torn one.
#include <cstdio>

#include "core/store/atomic_write.hpp"
#include "tests/peers/atomic_writer_contents.hpp"

int main(int argc, char** argv) {
  if (argc != 2) return 3;
  const std::filesystem::path target = argv[1];
  for (std::size_t round = 0;; ++round) {
    if (!ramifex::store::write_atomic(target, ramifex::testing::writer_content(round))) return 2;
    if (round == 0) {
      std::puts("ready");
      std::fflush(stdout);
    }
  }
}
