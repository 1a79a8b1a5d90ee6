// The entry point of the embedded shared object: everything of the process that may need the
// desktop (the sign-in pages' opener and the application itself).
#include "app/open_url_role.hpp"
#include "app/page_context.hpp"
#include "app/start.hpp"

extern "C" __attribute__((visibility("default"))) int ramifex_gui_main(int argc, char** argv) {
  // A sign-in page opened for an agent's sign-in program (its BROWSER): never the application.
  ramifex::app::run_open_url_role_if_asked(argc, argv);
  ramifex::app::run(ramifex::app::application_context(), argc, argv);
}
