#include "app/commands/turn_commands.hpp"

#include "app/app_events.hpp"
#include "app/commands/error_text.hpp"
#include "app/commands/open_view.hpp"
#include "core/engine/busy.hpp"
#include "core/engine/send_message.hpp"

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

// Stopping never waits for the reply to end: the thread stays busy until its task finishes.
void turn_cancel(CommandCall& call) {
  if (auto engine = open_canvas(*call.state)) engine::cancel_turn(**engine, call.args.get<std::string>("threadId"));
  answer_open_view(call);
}

}  // namespace

void register_turn_commands(CommandBodies& bodies) {
  bodies.emplace("message_send", message_send);
  bodies.emplace("turn_cancel", turn_cancel);
}

}  // namespace ramifex::app::commands
