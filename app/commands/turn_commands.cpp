#include "app/commands/turn_commands.hpp"

#include <algorithm>
#include <set>

#include "app/app_events.hpp"
#include "app/commands/error_text.hpp"
#include "app/commands/open_view.hpp"
#include "core/engine/busy.hpp"
#include "core/engine/send_message.hpp"
#include "core/engine/turn_task.hpp"
#include "core/store/thread_md.hpp"

namespace ramifex::app::commands {

namespace {

void message_send(CommandCall& call) {
  auto engine = open_canvas(*call.state);
  if (!engine) return call.reply.reject(engine.error());
  auto sink = std::make_shared<AppEvents>(call.app, *engine);
  auto sent = engine::send_message(**engine, call.args.get<std::string>("threadId"),
                                   call.args.get<std::string>("text"), std::move(sink));
  if (!sent) return call.reply.reject(error_text(sent.error()));
  answer_open_view(call);
}

// Whether a note, branch or merge refers to the reply, which must then stay as it is.
bool something_hangs_on(const model::Canvas& canvas, const model::Thread& thread, const model::Message& reply) {
  std::set<std::string_view> blocks;
  for (const model::Block& block : reply.blocks) blocks.insert(block.id);
  const auto on_reply = [&](const std::string& block_id) { return blocks.contains(block_id); };
  for (const auto& [id, other] : canvas.threads) {
    if (other.parent && other.parent->thread_id == thread.id && on_reply(other.parent->block_id)) return true;
  }
  const model::ThreadNotes& notes = thread.notes;
  return std::ranges::any_of(notes.comments, [&](const model::Comment& c) { return on_reply(c.block_id); }) ||
         std::ranges::any_of(notes.marks, [&](const model::Mark& m) { return on_reply(m.block_id); }) ||
         std::ranges::any_of(notes.merges, [&](const model::MergeItem& m) { return m.after_message == reply.id; });
}

// Under the canvas mutex: readies the thread for its reply to run again (a failed reply that
// nothing depends on is removed and saved), or says why it cannot.
std::expected<void, std::string> ready_for_retry(const engine::Engine& engine, model::Canvas& canvas,
                                                 const std::string& thread_id, engine::EventSink& sink) {
  auto thread = canvas.threads.find(thread_id);
  if (thread == canvas.threads.end()) return std::unexpected(model::no_such_thread_message(thread_id));
  auto& messages = thread->second.messages;
  if (messages.empty() || messages.back().role == model::MessageRole::Document) {
    return std::unexpected(std::string(kNothingToRetry));
  }
  if (messages.back().role == model::MessageRole::User) return {};
  if (!engine.failed_replies->lock()->contains(thread_id)) return std::unexpected(std::string(kNothingToRetry));
  if (something_hangs_on(canvas, thread->second, messages.back())) return std::unexpected(std::string(kReplyInUse));
  messages.pop_back();
  if (auto saved = store::save_thread(canvas, thread_id); !saved) return std::unexpected(error_text(saved.error()));
  engine::clear_reply_error(engine, thread_id);
  sink.canvas_changed(canvas);
  return {};
}

// The busy mark comes first, with no other lock held; then the canvas mutex until the reply
// is ready to start. Every refusal gives the mark back as it goes out of scope.
void turn_retry(CommandCall& call) {
  auto engine = open_canvas(*call.state);
  if (!engine) return call.reply.reject(engine.error());
  const std::string& thread_id = call.args.get<std::string>("threadId");
  auto mark = engine::acquire_busy_guard(**engine, thread_id);
  if (!mark) return call.reply.reject(error_text(mark.error()));
  auto sink = std::make_shared<AppEvents>(call.app, *engine);
  {
    auto canvas = (*engine)->canvas->lock();
    if (auto ready = ready_for_retry(**engine, *canvas, thread_id, *sink); !ready) {
      return call.reply.reject(ready.error());
    }
  }
  engine::spawn_turn(**engine, std::move(*mark), std::move(sink));
  answer_open_view(call);
}

// Stopping never waits for the reply to end: the thread stays busy until its task finishes.
void turn_cancel(CommandCall& call) {
  if (auto engine = open_canvas(*call.state)) engine::cancel_turn(**engine, call.args.get<std::string>("threadId"));
  answer_open_view(call);
}

}  // namespace

void register_turn_commands(CommandBodies& bodies) {
  bodies.emplace("message_send", message_send);
  bodies.emplace("turn_retry", turn_retry);
  bodies.emplace("turn_cancel", turn_cancel);
}

}  // namespace ramifex::app::commands
