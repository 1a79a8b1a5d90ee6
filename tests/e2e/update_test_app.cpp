// The application as a release of a given version for the update's end-to-end test: the
// build's own context with the version fixed at compile time and the update feed, its key and
// the authority of its certificate taken from the environment. Only tests build it; a shipped
// program reads none of these from its environment.
#include <cstdlib>
#include <string>

#include "app/extract_role.hpp"
#include "app/page_context.hpp"
#include "app/start.hpp"

namespace {

std::string_view from_environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string_view(value) : std::string_view();
}

}  // namespace

int main(int argc, char** argv) {
  ramifex::app::run_extract_role_if_asked(argc, argv);
  ramifex::shell::AppContext context = ramifex::app::application_context();
  context.identity.version = RAMIFEX_TEST_APP_VERSION;
  context.updater = ramifex::shell::UpdaterConfig{
      .endpoint = from_environment("RAMIFEX_TEST_UPDATE_ENDPOINT"),
      .pubkey = from_environment("RAMIFEX_TEST_UPDATE_PUBKEY"),
      .require_signed_version = true,
      .ca_file = from_environment("RAMIFEX_TEST_UPDATE_CA"),
  };
  ramifex::app::run(context, argc, argv);
}
