/*
 * Brings one reply to its end in a single hold of the canvas mutex: it stores the text, marks or
 * clears the thread as failed, frees the thread, adds the usage, applies a waiting rename and
 * informs the page. What is reported depends on two results together, how the reply ended and how
 * storing it went. A first title is only prepared under the mutex; its task is started after the
 * mutex is released.
 */
#include "core/engine/finish_turn.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <limits>

#include "core/engine/identity.hpp"
#include "core/engine/title_task.hpp"
#include "core/engine/titles.hpp"
#include "core/model/blocks.hpp"
#include "core/model/ids.hpp"
#include "core/model/token_usage.hpp"
#include "core/rt/task.hpp"
#include "core/store/thread_md.hpp"
#include "core/text/white_space.hpp"

namespace ramifex::engine {
namespace {

// How storing the reply went.
struct Stored {
  std::string message_id;
};
// There was no text to store, which is not an error in itself: `report_outcome` turns it into one
// only for a reply that finished.
struct Blank {};
using StoreResult = std::variant<Stored, Blank, model::CoreError>;

StoreResult store_reply(model::Canvas& canvas, const std::string& thread_id, const std::string& reply) {
  if (text::is_blank(reply)) return Blank{};
  std::vector<model::Block> blocks = model::split_into_blocks(reply);
  // Text that is not blank but yields no blocks counts as a storing error, unlike blank text.
  if (blocks.empty()) return model::CoreError::message(std::string(kAssistantReplyEmpty));
  auto thread = canvas.threads.find(thread_id);
  if (thread == canvas.threads.end()) {
    return model::CoreError::message(fmt::format("No such thread: {}", thread_id));
  }
  std::string message_id = model::new_id(model::MESSAGE_PREFIX);
  thread->second.messages.push_back(
      model::Message{message_id, model::MessageRole::Assistant, text::Instant::now(), std::move(blocks)});
  if (auto saved = store::save_thread(canvas, thread_id); !saved) return saved.error();
  return Stored{std::move(message_id)};
}

struct TitleJob {
  std::shared_ptr<Provider> provider;
  TurnRequest request;
};

// The title of a new conversation, asked of the title model or the thread's own; none when
// neither resolves.
std::optional<TitleJob> prepare_title(const TurnContext& context, const model::Thread& thread) {
  // The registry lock is taken before the title model's, as their ranks 200 and 300 demand. The
  // job keeps shared ownership of the provider, so the title can be asked for after both locks are
  // gone.
  auto registry = context.registry->read();
  std::optional<ResolvedModel> resolved =
      resolve_title_model(*registry, *context.title_model->lock(), thread.model);
  if (!resolved) return std::nullopt;
  return TitleJob{std::move(resolved->provider), build_title_request(thread, resolved->model)};
}

// Adds a counted reply's usage to the thread and saves it; the error sentence on failure.
std::optional<std::string> record_usage(model::Canvas& canvas, const std::string& thread_id,
                                        const model::TokenUsage& usage) {
  auto thread = canvas.threads.find(thread_id);
  if (thread == canvas.threads.end()) {
    return usage_not_saved_message(fmt::format("No such thread: {}", thread_id));
  }
  thread->second.usage = add_usage(thread->second.usage, usage);
  // A save of its own after the reply's, so a failure here is reported as a usage error and the
  // stored reply stands.
  if (auto saved = store::save_thread(canvas, thread_id); !saved) {
    return usage_not_saved_message(model::core_error_display(saved.error()));
  }
  return std::nullopt;
}

// Points into `outcome`, so it must not outlive it. Null unless the context counts usage and the
// reply finished with a usage attached.
const model::TokenUsage* counted_usage(const TurnContext& context, const TurnOutcome& outcome) {
  const auto* finished = std::get_if<TurnOutcome::Finished>(&outcome.value);
  return context.counts_usage && finished != nullptr && finished->usage ? &*finished->usage : nullptr;
}

// `thread_id` is passed in: the context's busy guard, which holds it, is released by now.
void report_outcome(const TurnContext& context, const std::string& thread_id, const StoreResult& stored,
                    const TurnOutcome& outcome) {
  EventSink& sink = *context.sink;
  if (const auto* error = std::get_if<model::CoreError>(&stored)) {
    sink.turn_error(thread_id, reply_not_saved_message(model::core_error_display(*error)));
    return;
  }
  if (const auto* failed = std::get_if<TurnOutcome::Failed>(&outcome.value)) {
    sink.turn_error(thread_id, failed->message);
    return;
  }
  if (const auto* message = std::get_if<Stored>(&stored)) {
    sink.turn_done(thread_id, message->message_id);
  } else if (std::holds_alternative<TurnOutcome::Finished>(outcome.value)) {
    sink.turn_error(thread_id, kEmptyReply);
  }
}

}  // namespace

std::string reply_not_saved_message(std::string_view error) {
  return fmt::format("Could not save the reply: {}", error);
}

std::string usage_not_saved_message(std::string_view error) {
  return fmt::format("Could not save the usage: {}", error);
}

std::string reply_after_close_line(std::string_view thread_id) {
  return fmt::format("Ramifex: a reply for thread {} ended after its canvas closed; it was not saved.",
                     thread_id);
}

model::TokenUsage add_usage(const std::optional<model::TokenUsage>& total, const model::TokenUsage& reply) {
  if (!total) return reply;
  // Token counts stop at their maximum instead of wrapping. A missing cost does not erase a known
  // one: 0.02 and none give 0.02, none and 0.03 give 0.03, 0.02 and 0.03 give 0.05, and none twice
  // stays none.
  model::TokenUsage sum{model::saturating_add(total->input_tokens, reply.input_tokens),
                        model::saturating_add(total->output_tokens, reply.output_tokens), total->cost_usd};
  if (total->cost_usd && reply.cost_usd) sum.cost_usd = *total->cost_usd + *reply.cost_usd;
  if (!total->cost_usd) sum.cost_usd = reply.cost_usd;
  return sum;
}

void finish_turn(TurnContext context, std::string reply, TurnOutcome outcome) {
  const std::string thread_id = context.thread_id();
  std::optional<TitleJob> title;
  {
    auto canvas = context.canvas->lock();
    if (context.closed.cancelled()) {
      // The canvas may have been opened again and written since: the old copy in memory must
      // not overwrite it.
      if (!text::is_blank(reply) || counted_usage(context, outcome) != nullptr) {
        // Written only when something is lost, either text or counted usage; an empty reply ends
        // silently.
        std::fprintf(stderr, "%s\n", reply_after_close_line(thread_id).c_str());
      }
      release_busy_guard(std::move(context.guard));
      return;
    }
    const StoreResult stored = store_reply(*canvas, thread_id, reply);
    {
      // Only a reply that was stored and failed enters the set; any other ending, a storing error
      // included, removes the thread. The inner scope gives up this lock, ranked 700, before the
      // steps below take lower-ranked ones such as the registry's.
      auto failed = context.failed_replies->lock();
      if (std::holds_alternative<Stored>(stored) && std::holds_alternative<TurnOutcome::Failed>(outcome.value)) {
        failed->insert(thread_id);
      } else {
        failed->erase(thread_id);
      }
    }
    if (std::holds_alternative<Stored>(stored) &&
        std::holds_alternative<TurnOutcome::Finished>(outcome.value)) {
      auto thread = canvas->threads.find(thread_id);
      if (thread != canvas->threads.end() && wants_first_title(thread->second)) {
        title = prepare_title(context, thread->second);
      }
    }
    // Must come before the rename below, which consults the busy map: while this reply still
    // counted as running, it would hold up the rename itself.
    release_busy_guard(std::move(context.guard));
    if (const model::TokenUsage* usage = counted_usage(context, outcome)) {
      // The reply's own result is still reported further down, so the page can get this error and
      // then `turn_done` for the same reply.
      if (auto error = record_usage(*canvas, thread_id, *usage)) context.sink->turn_error(thread_id, *error);
    }
    if (!context.closing.cancelled()) {
      if (auto renamed = apply_pending_rename(*canvas, *context.busy_map, *context.import_map,
                                              *context.identity)) {
        context.sink->rename_settled(*renamed);
      }
    }
    report_outcome(context, thread_id, stored, outcome);
    // Comes last, so one call shows the page the new message, the usage and the outcome of a
    // rename, including an old name that returned.
    context.sink->canvas_changed(*canvas);
  }
  if (title) {
    // The task captures the shared parts it needs and not the context, which ends with this call.
    rt::spawn("title", [thread_id, job = std::move(*title), canvas = context.canvas,
                        closing = context.closing, sink = context.sink]() mutable {
      title_task(thread_id, std::move(job.request), canvas, closing, sink, std::move(job.provider));
    });
  }
}

}  // namespace ramifex::engine
