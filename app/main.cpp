// The executable's entry point.
#include <cstdio>

#include "app/version.hpp"

int main() {
  std::printf("Ramifex %s\n", ramifex::app::kVersion);
  return 0;
}
