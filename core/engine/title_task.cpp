/*
 * Runs one title request from the provider call to the saved thread. title_task starts the
 * provider as its own task, read_title_reply gathers the streamed text on the calling thread, and
 * write_title applies the parsed lines under the canvas mutex. The provider task is cancelled and
 * joined before the reply is looked at, so the canvas is not locked while waiting for it.
 */
#include "core/engine/title_task.hpp"

#include <fmt/format.h>

#include <cstdio>
#include <expected>

#include "core/rt/task.hpp"
#include "core/store/thread_md.hpp"
#include "core/engine/titles.hpp"

namespace ramifex::engine {
namespace {

void print_line(const std::string& line) { std::fputs(line.c_str(), stderr); }

// The text of the reply, or why there is none.
std::expected<std::string, std::string> read_title_reply(ReplyReceiver& replies,
                                                         const rt::CancelToken& closing,
                                                         rt::Clock::time_point deadline) {
  std::string text;
  while (true) {
    // Closing and the time limit win over events still queued.
    if (closing.cancelled()) return std::unexpected(std::string(kTitleCanvasClosed));
    if (rt::Clock::now() >= deadline) return std::unexpected(std::string(kTitleTimedOut));
    // Waits no longer than the deadline and also ends when `closing` is cancelled, so a silent
    // provider can't hold up the loop.
    auto event = replies.recv_until(deadline, closing);
    if (!event) {
      switch (event.error()) {
        case rt::RecvError::Cancelled:
          return std::unexpected(std::string(kTitleCanvasClosed));
        case rt::RecvError::TimedOut:
          return std::unexpected(std::string(kTitleTimedOut));
        default:
          return std::unexpected(std::string(kTitleEndedUnexpectedly));
      }
    }
    if (auto* delta = std::get_if<StreamEvent::Delta>(&event->value)) {
      text += delta->text;
    } else if (std::holds_alternative<StreamEvent::Reset>(event->value)) {
      // Text before a reset is dropped: "Ab", reset, "Cd" ends as "Cd".
      text.clear();
    } else if (auto* error = std::get_if<StreamEvent::Error>(&event->value)) {
      return std::unexpected(std::move(error->message));
    } else if (event->finishes()) {
      // Text is returned only on a finishing event; a stream that breaks off earlier gives an
      // error, not a partial title.
      return text;
    }
  }
}

void write_title(const std::string& thread_id, const TitleReply& reply, Guarded<model::Canvas>& shared,
                 const rt::CancelToken& closing, EventSink& sink) {
  auto canvas = shared.lock();
  // Asked again under the lock, because closing may have begun after the reply was read.
  if (closing.cancelled()) return;
  auto found = canvas->threads.find(thread_id);
  if (found == canvas->threads.end()) {
    print_line(title_save_failure_line(thread_id, fmt::format("No such thread: {}", thread_id)));
    return;
  }
  // The thread may have been named while the provider was working, so apply_title decides on its
  // present state; a refusal means no save and no event.
  if (!apply_title(found->second, reply)) return;
  if (auto saved = store::save_thread(*canvas, thread_id); !saved) {
    print_line(title_save_failure_line(thread_id, model::core_error_display(saved.error())));
    return;
  }
  sink.canvas_changed(*canvas);
}

}  // namespace

void title_task(const std::string& thread_id, TurnRequest request, SharedCanvas canvas,
                rt::CancelToken closing, std::shared_ptr<EventSink> sink,
                std::shared_ptr<Provider> provider, std::chrono::milliseconds limit) {
  // Fixed before the provider starts, so the limit covers the whole reply and doesn't begin again
  // with each event.
  const auto deadline = rt::Clock::now() + limit;
  auto channel = make_reply_channel();
  rt::CancelToken token;
  rt::Task<void> reply_task =
      rt::spawn("title-provider", provider->start_reply(std::move(request), std::move(channel.sender), token));
  auto reply = read_title_reply(channel.receiver, closing, deadline);
  // Cancelled on every outcome, even after a full reply. The provider was given this token and not
  // `closing`, so a closing canvas is passed on to it here.
  token.cancel();
  // A provider blocked on a full channel never looks at its token: refusing further events
  // releases it, so the join below cannot wait forever on a send.
  channel.receiver.close();
  (void)reply_task.join();
  if (!reply) {
    print_line(title_failure_line(thread_id, reply.error()));
    return;
  }
  const std::optional<TitleReply> lines = parse_title_reply(*reply);
  if (!lines) {
    print_line(title_failure_line(thread_id, kTitleUnusableReply));
    return;
  }
  write_title(thread_id, *lines, *canvas, closing, *sink);
}

}  // namespace ramifex::engine
