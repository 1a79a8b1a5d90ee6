// The named commands the page can invoke, each with its arguments in decoding order. A name
// is found here whether or not a body is registered for it yet.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace ramifex::app::commands {

inline constexpr std::string_view kOpenRequestTake = "open_request_take";

enum class ArgType {
  Text,
  OptionalText,
  Boolean,
  Index,  // an unsigned integer
  OptionalFrame,
  Anchor,
  OptionalAnchor,
  TextList,
  FrameList,
  ThreadFrameList,
  DropTarget,
  MarkState,
  Theme,
  Viewport,
  TextMap,  // an object of text by text
};

struct ArgSpec {
  std::string_view key;
  ArgType type;
};

struct CommandSpec {
  std::string_view name;
  std::span<const ArgSpec> args;
};

// Every command, in the order of the page's reference table.
std::span<const CommandSpec> all_commands();

// The command of exactly that name (bytes and case as given), or nullptr.
const CommandSpec* find_command(std::string_view name);

}  // namespace ramifex::app::commands
