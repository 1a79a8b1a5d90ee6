// The sentence the page shows for a core error.
#pragma once

#include <string>

#include "core/model/core_error.hpp"

namespace ramifex::app::commands {

// Problems as "{file}: {message}" lines joined by line feeds (none after the last; "" for
// none), a file-system error as "io: {description}", a message unchanged.
std::string error_text(const model::CoreError& error);

}  // namespace ramifex::app::commands
