#pragma once
// The road of one user message up to the start of its reply: the thread is marked busy, the
// message is stored with the notes and staged items that travel with it, the page is told,
// and the reply task starts.
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/engine/engine.hpp"
#include "core/engine/event_sink.hpp"
#include "core/model/core_error.hpp"
#include "core/model/thread.hpp"

namespace ramifex::engine {

inline constexpr std::string_view kWaitForFiles = "Wait for the files to finish reading.";
inline constexpr std::string_view kEmptyMessage = "Message cannot be empty.";

// The notes that travel with the thread's next message, after its inherited ones: per block in
// message order, its undelivered comments oldest first, then its changed mark.
std::vector<model::Note> pending_notes(const model::Thread& thread);

// Stores the message and starts its reply; the new message's id, or why nothing was sent.
std::expected<std::string, model::CoreError> send_message(const Engine& engine, std::string_view thread_id,
                                                          std::string_view text,
                                                          std::shared_ptr<EventSink> sink);

}  // namespace ramifex::engine
