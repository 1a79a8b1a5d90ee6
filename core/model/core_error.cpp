/*
 * Turns a CoreError into text, either as a message of its own or as a clause to embed in a longer
 * sentence.
 */
#include "core/model/core_error.hpp"

#include <fmt/format.h>

namespace ramifex::model {

namespace {
// Merges the lambdas' call operators into one overload set for std::visit; a new variant
// alternative without a matching lambda fails to compile.
template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
}  // namespace

std::string core_error_display(const CoreError& error) {
  return std::visit(
      Overloaded{
          [](const CoreError::Io& io) { return fmt::format("io: {}", io.error.to_string()); },
          [](const CoreError::Problems&) { return std::string("canvas has problems"); },
          [](const CoreError::Message& message) { return message.text; },
      },
      error.value);
}

std::string core_error_clause(const CoreError& error) {
  const auto* io = std::get_if<CoreError::Io>(&error.value);
  std::string text = io != nullptr ? io->error.to_string() : core_error_display(error);
  while (text.ends_with('.')) text.pop_back();
  return text;
}

}  // namespace ramifex::model
