// The executable's entry point.
#include <cstdio>

#include "app/extract_role.hpp"
#include "app/version.hpp"

int main(int argc, char** argv) {
  // Before anything else starts: an extraction child never builds the desktop application.
  ramifex::app::run_extract_role_if_asked(argc, argv);
  std::printf("Ramifex %s\n", ramifex::app::kVersion);
  return 0;
}
