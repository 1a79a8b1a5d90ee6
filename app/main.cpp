// The executable's entry point.
#include "app/extract_role.hpp"
#include "app/launch/embedded_gui.hpp"

int main(int argc, char** argv) {
  // Before anything else starts: an extraction child never loads the desktop application.
  ramifex::app::run_extract_role_if_asked(argc, argv);
  return ramifex::app::run_embedded_gui(argc, argv);
}
