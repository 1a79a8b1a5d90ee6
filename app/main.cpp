// The executable's entry point.
#include "app/extract_role.hpp"
#include "app/open_url_role.hpp"
#include "app/page_context.hpp"
#include "app/start.hpp"

int main(int argc, char** argv) {
  // Before anything else starts: an extraction child never builds the desktop application.
  ramifex::app::run_extract_role_if_asked(argc, argv);
  // A sign-in page opened for an agent's sign-in program (its BROWSER): never the application.
  ramifex::app::run_open_url_role_if_asked(argc, argv);
  return ramifex::app::run(ramifex::app::application_context(), argc, argv);
}
