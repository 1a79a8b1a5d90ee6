#include "app/command_dispatch.hpp"

#include <cstdio>
#include <limits>

#include "app/commands/registry.hpp"
#include "app/open_request.hpp"
#include "app/page_events.hpp"
#include "core/rt/blocking_pool.hpp"
#include "core/rt/task.hpp"
#include "core/store/path_text.hpp"

namespace ramifex::app {

namespace {

// Decodes the arguments and runs the body; the guard answers whatever the body leaves
// unanswered. Only the name is ever logged: arguments and answers may carry keys.
void run_command(const commands::CommandSpec& spec, commands::CommandBody body, std::shared_ptr<AppHandle> app,
                 const shell::Invocation& invocation, commands::ReplyGuard& reply) {
  auto state = app_state(*app);
  if (!state) return reply.reject(kStillStarting);
  auto args = commands::decode_arguments(spec, invocation.args, invocation.bytes);
  if (!args) return reply.reject(args.error());
  commands::CommandCall call{spec.name, std::move(app), std::move(state), std::move(*args), std::move(reply)};
  try {
    body(call);
  } catch (...) {
    std::fprintf(stderr, "ramifex: the command %.*s failed unexpectedly\n", static_cast<int>(spec.name.size()),
                 spec.name.data());
  }
}

// Bodies wait (for a canvas to stop, a key check, a sign-in), so none may queue behind another:
// a thread is started whenever none is idle. Finished threads wait for the next body, since
// starting a thread costs more than most bodies do. Never destroyed, so no exit waits for a
// body that is still waiting.
rt::BlockingPool& command_threads() {
  static rt::BlockingPool* const pool = new rt::BlockingPool("command", std::numeric_limits<std::size_t>::max());
  return *pool;
}

}  // namespace

CommandDispatcher::CommandDispatcher(std::shared_ptr<AppHandle> app)
    : CommandDispatcher(std::move(app), commands::registered_command_bodies()) {}

bool CommandDispatcher::dispatch(shell::Invocation invocation) {
  const commands::CommandSpec* spec = commands::find_command(invocation.name);
  if (spec == nullptr) return false;
  if (spec->name == commands::kOpenRequestTake) {
    auto pending = app_->state().find<PendingOpen>();
    auto path = pending ? pending->take() : std::nullopt;
    invocation.reply->resolve_text(path ? events::string_payload(store::path_text(*path)) : "null");
    return true;
  }
  auto body = bodies_.find(spec->name);
  if (body == bodies_.end()) return false;
  commands::ReplyGuard reply(invocation.reply);
  // When no thread can run it, the body is dropped unrun and its guard answers.
  (void)command_threads().submit([spec, body = body->second, app = app_, invocation = std::move(invocation),
                                  reply = std::move(reply)]() mutable {
    rt::set_current_thread_name(spec->name);
    run_command(*spec, body, std::move(app), invocation, reply);
  });
  return true;
}

}  // namespace ramifex::app
