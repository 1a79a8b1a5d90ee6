/*
 * A reply runs as two tasks: the one started by spawn_turn owns the TurnContext and runs run_turn,
 * while the provider's task sends events into a channel that run_turn drains. prepare_reply holds
 * the canvas lock while it builds the request and has let go of it before the provider starts.
 * Relay gathers the text and the outcome. Each path through run_turn ends in one finish_turn call,
 * which takes the context over.
 */
#include "core/engine/turn_task.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "core/context/collect.hpp"
#include "core/context/render.hpp"
#include "core/engine/finish_turn.hpp"
#include "core/engine/turn_prompt.hpp"
#include "core/rt/task.hpp"

namespace ramifex::engine {
namespace {

// The request of the thread's reply, or the sentence that ends the reply before it starts.
struct PreparedReply {
  std::shared_ptr<Provider> provider;
  TurnRequest request;
};

std::expected<PreparedReply, std::string> prepare_reply(const TurnContext& context) {
  // Held until the function returns, because the thread iterator and the collected turns are read
  // from this canvas. The registry is read while it is held, so the lock order here is canvas
  // first, then registry.
  auto canvas = context.canvas->lock();
  auto thread = canvas->threads.find(context.thread_id());
  if (thread == canvas->threads.end()) {
    return std::unexpected(fmt::format("No such thread: {}", context.thread_id()));
  }
  auto resolved = resolve_model(*context.registry->read(), thread->second.model);
  if (!resolved) return std::unexpected(std::move(resolved.error()));
  std::vector<model::Turn> turns =
      context::render_notes_context(context::collect_inherited_context(*canvas, context.thread_id()));
  // Has to follow the rendering, since the references are looked up in the rendered turns.
  add_document_texts(*canvas, turns);
  return PreparedReply{std::move(resolved->provider),
                       TurnRequest{context.thread_id(), std::move(resolved->model),
                                   std::string(kReplySystemPrompt), std::move(turns), false}};
}

// Reads the reply channel until it closes: relays what streams until the first finishing
// event, which decides the outcome; anything after it is dropped.
struct Relay {
  // A reference, so the context may be moved away only after the last event has been relayed.
  const TurnContext& context;
  std::string reply;
  std::optional<TurnOutcome> outcome;

  void operator()(StreamEvent::Delta& delta) {
    context.sink->turn_delta(context.thread_id(), delta.text);
    reply += delta.text;
  }
  void operator()(StreamEvent::Reset&) {
    // Keeps the gathered text equal to what was streamed since the reset: "Hel", a reset, then
    // "Hi" gives "Hi".
    reply.clear();
    context.sink->turn_reset(context.thread_id());
  }
  void operator()(StreamEvent::Activity& activity) {
    context.sink->turn_activity(context.thread_id(), activity.text);
  }
  void operator()(StreamEvent::Done& done) { outcome = TurnOutcome{TurnOutcome::Finished{done.usage}}; }
  void operator()(StreamEvent::Cancelled&) { outcome = TurnOutcome{TurnOutcome::Cancelled{}}; }
  void operator()(StreamEvent::Error& error) {
    outcome = TurnOutcome{TurnOutcome::Failed{std::move(error.message)}};
  }
};

}  // namespace

void add_document_texts(const model::Canvas& canvas, std::vector<model::Turn>& turns) {
  for (model::Turn& turn : turns) {
    for (const context::DocumentRef& ref : context::collect_document_refs(turn)) {
      put_document_text(turn, ref.id, ref.name, document_text(canvas.path, canvas.attachments, ref.id, ref.name));
    }
  }
}

void spawn_turn(const Engine& engine, BusyMark mark, std::shared_ptr<EventSink> sink) {
  // The handle is dropped: the task reports through its sink, and a crash on standard error.
  rt::spawn("reply", [context = make_turn_context(engine, std::move(mark), std::move(sink))]() mutable {
    run_turn(std::move(context));
  });
}

void run_turn(TurnContext context) {
  auto prepared = prepare_reply(context);
  if (!prepared) {
    finish_turn(std::move(context), "", TurnOutcome{TurnOutcome::Failed{std::move(prepared.error())}});
    return;
  }
  // This copy keeps the provider alive until its task has been joined.
  const std::shared_ptr<Provider> provider = std::move(prepared->provider);
  context.counts_usage = provider->counts_usage();
  auto channel = make_reply_channel();
  // The sender moves into the provider's call and none is kept here; the loop below ends only when
  // the channel closes.
  rt::Task<void> reply_task = rt::spawn(
      "provider", provider->start_reply(std::move(prepared->request), std::move(channel.sender),
                                        context.reply_token));
  Relay relay{context, {}, std::nullopt};
  while (auto event = channel.receiver.recv()) {
    if (!relay.outcome) std::visit(relay, event->value);
  }
  auto ended = reply_task.join();
  // A finishing event outranks the way the task ended: a crash after Done still counts as
  // finished. Without one, a crash is tested before cancellation, so a provider that crashes after
  // being cancelled is reported as failed.
  if (!relay.outcome) {
    if (!ended) {
      relay.outcome = TurnOutcome{TurnOutcome::Failed{std::string(kProviderCrashed)}};
    } else if (context.reply_token.cancelled()) {
      relay.outcome = TurnOutcome{TurnOutcome::Cancelled{}};
    } else {
      relay.outcome = TurnOutcome{TurnOutcome::Failed{std::string(kReplyEndedUnexpectedly)}};
    }
  }
  // Text that arrived before a failure or a cancellation is handed on too.
  std::string reply = std::move(relay.reply);
  TurnOutcome outcome = std::move(*relay.outcome);
  finish_turn(std::move(context), std::move(reply), std::move(outcome));
}

}  // namespace ramifex::engine
