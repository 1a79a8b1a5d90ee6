#pragma once
// The error of every core operation: a file-system error, the problems that made an open
// fail, or a plain user-facing sentence.
#include <string>
#include <variant>
#include <vector>

#include "core/model/io_error.hpp"
#include "core/model/problem.hpp"

namespace ramifex::model {

struct CoreError {
  struct Io {
    IoError error;
    bool operator==(const Io&) const = default;
  };
  // Never empty, in the order the problems were found.
  struct Problems {
    std::vector<Problem> list;
    bool operator==(const Problems&) const = default;
  };
  struct Message {
    std::string text;
    bool operator==(const Message&) const = default;
  };

  std::variant<Io, Problems, Message> value;

  static CoreError io(IoError error) { return CoreError{Io{std::move(error)}}; }
  static CoreError problems(std::vector<Problem> list) { return CoreError{Problems{std::move(list)}}; }
  static CoreError message(std::string text) { return CoreError{Message{std::move(text)}}; }

  bool operator==(const CoreError&) const = default;
};

// "io: {}" for a file-system error, "canvas has problems" for problems, the sentence itself
// for a message.
std::string core_error_display(const CoreError& error);

// The error as a clause inside a longer sentence: an input/output error's own text (without
// the "io: " of the display), "canvas has problems", or the sentence; final full stops removed.
std::string core_error_clause(const CoreError& error);

}  // namespace ramifex::model
