/*
 * Turns a conversation into role/content messages and serialises JSON bodies to text.
 */
#include "core/providers/wire_body.hpp"

#include <variant>

#include "core/model/transcript.hpp"

namespace ramifex::providers {

std::string wire_json(const nlohmann::json& body) {
  // The library's default strict handler would throw on invalid UTF-8.
  return body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

nlohmann::json turn_messages(const std::vector<model::Turn>& turns) {
  // An explicit array makes an empty thread serialise as [] rather than null.
  nlohmann::json messages = nlohmann::json::array();
  for (const model::Turn& turn : turns) {
    nlohmann::json message = nlohmann::json::object();
    if (const auto* user = std::get_if<model::Turn::User>(&turn.value)) {
      message["role"] = "user";
      message["content"] = user->text;
    } else if (const auto* assistant = std::get_if<model::Turn::Assistant>(&turn.value)) {
      message["role"] = "assistant";
      message["content"] = assistant->text;
    } else {
      // Any other kind of turn lands here and goes out under the user role.
      message["role"] = "user";
      message["content"] = model::render_turn(turn);
    }
    messages.push_back(std::move(message));
  }
  return messages;
}

}  // namespace ramifex::providers
