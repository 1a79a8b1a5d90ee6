/*
 * Loads the desktop application out of the running executable and hands it the process arguments,
 * with its result as the exit status.
 */
#include "app/launch/embedded_gui.hpp"

#include <cstdio>

#include <fmt/format.h>

#include "app/launch/embedded_object.hpp"

namespace ramifex::app {
namespace {

constexpr std::string_view kLoadFailed = "Couldn't load the application: {}";

using GuiMain = int (*)(int, char**);

}  // namespace

int run_embedded_gui(int argc, char** argv) {
  const auto entry = load_embedded_entry(kGuiSection, kGuiEntry);
  if (!entry) {
    fmt::print(stderr, fmt::runtime(kLoadFailed), entry.error());
    std::fputc('\n', stderr);
    return 1;
  }
  // The looked-up address carries no type, so GuiMain must match the exported function's
  // signature.
  return reinterpret_cast<GuiMain>(*entry)(argc, argv);
}

}  // namespace ramifex::app
