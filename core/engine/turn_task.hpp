#pragma once
// The reply task: resolves the thread's model, assembles the request from the thread's
// context and the texts of its documents, runs the provider's reply as a task of its own,
// relays what streams to the page, and hands the outcome to finish_turn.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/context/document_refs.hpp"
#include "core/engine/turn_context.hpp"
#include "core/model/canvas.hpp"
#include "core/model/turn.hpp"

namespace ramifex::engine {

inline constexpr std::string_view kProviderCrashed = "The model provider crashed.";
inline constexpr std::string_view kReplyEndedUnexpectedly = "The reply ended unexpectedly.";

// Puts each referenced document's text where the turn refers to it.
void add_document_texts(const model::Canvas& canvas, std::vector<model::Turn>& turns);

// Starts the reply task for a thread marked busy; nothing waits for it, it reports only
// through the sink.
void spawn_turn(const Engine& engine, BusyMark mark, std::shared_ptr<EventSink> sink);

// The reply task's body; ends by handing the reply to finish_turn.
void run_turn(TurnContext context);

}  // namespace ramifex::engine
