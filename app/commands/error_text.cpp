/*
 * Turns a core error into the text shown: a list of problems is joined here, and other kinds go to
 * core_error_display.
 */
#include "app/commands/error_text.hpp"

namespace ramifex::app::commands {

std::string error_text(const model::CoreError& error) {
  if (const auto* problems = std::get_if<model::CoreError::Problems>(&error.value)) {
    std::string text;
    for (const model::Problem& problem : problems->list) {
      // The line feed goes before each entry except the first, so none trails.
      if (!text.empty()) text += '\n';
      text += problem.file;
      text += ": ";
      text += problem.message;
    }
    return text;
  }
  return model::core_error_display(error);
}

}  // namespace ramifex::app::commands
