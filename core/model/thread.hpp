#pragma once
// A thread: one conversation of a canvas, its messages with their blocks, its notes, and
// the lookup of a block by anchor across the canvas's threads.
#include <cstddef>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/model/anchor.hpp"
#include "core/model/block.hpp"
#include "core/model/core_error.hpp"
#include "core/model/thread_notes.hpp"
#include "core/model/token_usage.hpp"
#include "core/text/instant.hpp"

namespace ramifex::model {

enum class MessageRole { User, Assistant, Document };

struct Message {
  std::string id;  // prefix m
  MessageRole role = MessageRole::User;
  text::Instant created;
  std::vector<Block> blocks;

  bool operator==(const Message&) const = default;
};

struct Thread {
  std::string id;  // prefix t
  std::string name;
  std::string description;
  std::string model;  // "provider:model", stored as given
  std::optional<Anchor> parent;
  text::Instant created;
  std::vector<Message> messages;
  ThreadNotes notes;
  std::optional<TokenUsage> usage;
  bool named_by_user = false;

  bool operator==(const Thread&) const = default;
};

// The threads of a canvas by id, in byte order of the ids.
using ThreadMap = std::map<std::string, Thread>;

// "No such thread: {}"
std::string no_such_thread_message(std::string_view thread_id);

// "user", "assistant", "document".
std::string_view message_role_word(MessageRole role);

struct BlockLocation {
  const Thread* thread = nullptr;
  std::size_t message = 0;  // index in the thread's messages
  std::size_t block = 0;    // index in that message's blocks
};

// The first block with the anchor's id in the anchor's thread; "No such thread: {}" or
// "No such block {} in thread {}" as CoreError::Message.
std::expected<BlockLocation, CoreError> find_block(const ThreadMap& threads, const Anchor& anchor);

}  // namespace ramifex::model
