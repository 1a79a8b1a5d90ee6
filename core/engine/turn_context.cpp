/*
 * Gathers what a reply task needs, moving guard and token out of the mark.
 */
#include "core/engine/turn_context.hpp"

namespace ramifex::engine {

TurnContext make_turn_context(const Engine& engine, BusyMark mark, std::shared_ptr<EventSink> sink) {
  // Values follow TurnContext's field order; `closing` and `closed` share a type there, so
  // swapping them would still compile.
  return TurnContext{std::move(mark.guard), engine.canvas,     engine.registry,  engine.title_model,
                     engine.closing,        engine.closed,     engine.identity,  engine.busy_map,
                     engine.import_map,     engine.failed_replies, std::move(mark.token), std::move(sink), false};
}

}  // namespace ramifex::engine
