#pragma once
// One item of the conversation handed to a provider: what the user said, what a model
// answered, or a labelled piece of context (possibly standing for an attached document).
#include <optional>
#include <string>
#include <variant>

namespace ramifex::model {

struct Turn {
  struct User {
    std::string text;
    bool operator==(const User&) const = default;
  };
  struct Assistant {
    std::string text;
    bool operator==(const Assistant&) const = default;
  };
  struct Context {
    std::string label;
    std::string text;
    std::optional<std::string> attachment;  // an attachment id
    bool operator==(const Context&) const = default;
  };

  std::variant<User, Assistant, Context> value;

  bool operator==(const Turn&) const = default;
};

}  // namespace ramifex::model
