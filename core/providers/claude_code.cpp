#include "core/providers/claude_code.hpp"

#include <poll.h>

#include <array>
#include <filesystem>
#include <variant>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/model/cli_transcript.hpp"
#include "core/providers/claude_code_child.hpp"
#include "core/providers/claude_code_lines.hpp"
#include "core/providers/claude_code_sessions.hpp"

namespace ramifex::providers {

namespace {

using engine::StreamEvent;

constexpr std::string_view kClaudeAlreadyReplying = "Claude Code is already replying in this thread";
constexpr std::string_view kStopped = "Claude Code was stopped";

std::string invalid_session_key_message(std::string_view key) {
  return fmt::format("Invalid session key \"{}\"", key);
}

// A key names a folder inside the scratch folder, so it must never be a path.
bool is_session_key(std::string_view key) {
  if (key.empty()) return false;
  for (char c : key) {
    const bool fits = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '-' || c == '_';
    if (!fits) return false;
  }
  return true;
}

// A kept child serves the next reply only with the same model and while it still runs.
bool still_usable(ClaudeSession& session, std::string_view model) {
  if (session.model != model) return false;
  auto status = session.child.try_wait();
  return status && !*status;
}

// Nothing to tell the engine: the caller's token ended the reply.
struct Silent {};
using Refusal = std::variant<Silent, std::string>;

enum class LineOutcome { Going, Finished };

// One reply from the first look at the table to its finishing event.
class ClaudeReply {
 public:
  ClaudeReply(std::shared_ptr<ClaudeCodeState> state, engine::TurnRequest request,
              engine::ReplySender sender, rt::CancelToken token)
      : state_(std::move(state)), request_(std::move(request)), sender_(std::move(sender)),
        token_(std::move(token)), parser_(state_->setup.limits.max_line_bytes) {}

  void run() {
    start_claude_sweeper(state_);
    const std::string& key = request_.session_key;
    if (!is_session_key(key)) return fail(invalid_session_key_message(key));
    if (!is_claude_model_id(request_.model)) return fail(unknown_claude_model_message(request_.model));
    std::optional<TakenSession> taken = take_claude_session(*state_, key);
    if (!taken) return fail(std::string(kClaudeAlreadyReplying));
    auto session = open_child(std::move(taken->session));
    if (!session) {
      if (auto* text = std::get_if<std::string>(&session.error())) fail(std::move(*text));
      return;
    }
    owner_ = state_->reply_counter.fetch_add(1);
    put_busy_marker(*state_, key, owner_, stop_);
    read(std::move(*session));
  }

 private:
  // Events wait in `pending_` until the lines already read are handled: one wake-up of the
  // engine for a burst of lines instead of one per line.
  void send(StreamEvent event) { pending_.push_back(std::move(event)); }
  void flush() {
    if (pending_.empty()) return;
    (void)sender_.send_all(pending_, token_);
    pending_.clear();
  }
  void fail(std::string text) {
    send(StreamEvent{StreamEvent::Error{std::move(text)}});
    flush();
  }

  // The kept child with the new turns written to it, or a fresh child with the whole
  // conversation.
  std::expected<std::unique_ptr<ClaudeSession>, Refusal> open_child(std::unique_ptr<ClaudeSession> kept) {
    if (kept && !still_usable(*kept, request_.model)) reap_claude_session(std::move(kept));
    if (kept) {
      const model::CliTranscript transcript = model::build_cli_transcript(kept->sent_turns, request_.turns);
      const auto* continuation = std::get_if<model::CliTranscript::Incremental>(&transcript.value);
      if (continuation != nullptr && claude_code_send_input(*kept, continuation->text, token_)) return kept;
      reap_claude_session(std::move(kept));
    }
    if (token_.cancelled()) return std::unexpected(Silent{});
    auto fresh = claude_code_spawn(state_->setup, request_, token_);
    if (!fresh) return std::unexpected(std::move(fresh.error()));
    return std::move(*fresh);
  }

  // Waits for output, the caller's token or the stop token, whichever comes first.
  void read(std::unique_ptr<ClaudeSession> session) {
    const int caller_fd = token_.event_fd().value_or(-1);
    const int stop_fd = stop_.event_fd().value_or(-1);
    const int timeout = caller_fd < 0 || stop_fd < 0 ? kFallbackPollMs : -1;
    while (true) {
      if (token_.cancelled()) {
        pending_.clear();  // nothing goes out after a cancellation
        release_claude_session(*state_, request_.session_key, owner_);
        return reap_claude_session(std::move(session));
      }
      if (stop_.cancelled()) {
        reap_claude_session(std::move(session));
        return fail(std::string(kStopped));
      }
      if (auto line = session->output.next_line()) {
        if (handle_line(*line, session) == LineOutcome::Finished) return flush();
        continue;
      }
      flush();
      std::array<pollfd, 3> fds{pollfd{caller_fd, POLLIN, 0}, pollfd{stop_fd, POLLIN, 0},
                                pollfd{session->output.fd(), POLLIN, 0}};
      if (::poll(fds.data(), fds.size(), timeout) <= 0 || fds[2].revents == 0) continue;
      if (token_.cancelled() || stop_.cancelled()) continue;
      if (!session->output.fill()) return end_of_output(std::move(session));
    }
  }

  LineOutcome handle_line(std::string_view bytes, std::unique_ptr<ClaudeSession>& session) {
    std::optional<nlohmann::json> line = parser_.parse(bytes);
    if (!line) return LineOutcome::Going;
    std::optional<StreamEvent> event = mapper_.map(*line);
    if (!event) return LineOutcome::Going;
    if (auto* delta = std::get_if<StreamEvent::Delta>(&event->value)) {
      reply_text_ += delta->text;
    } else if (std::holds_alternative<StreamEvent::Reset>(event->value)) {
      reply_text_.clear();
    } else if (std::holds_alternative<StreamEvent::Done>(event->value)) {
      keep_or_end(std::move(session));
    } else if (std::holds_alternative<StreamEvent::Error>(event->value)) {
      release_claude_session(*state_, request_.session_key, owner_);
      reap_claude_session(std::move(session));
    }
    const bool finished = event->finishes();
    send(std::move(*event));
    return finished ? LineOutcome::Finished : LineOutcome::Going;
  }

  // After a finished answer: a title request leaves nothing behind; a conversation keeps its
  // child for the next message.
  void keep_or_end(std::unique_ptr<ClaudeSession> session) {
    const std::string& key = request_.session_key;
    if (request_.one_off) {
      release_claude_session(*state_, key, owner_);
      reap_claude_session(std::move(session));
      std::error_code ignored;
      std::filesystem::remove_all(claude_working_folder(state_->setup, key), ignored);
      return;
    }
    session->sent_turns = request_.turns;
    session->sent_turns.push_back(model::Turn{model::Turn::Assistant{reply_text_}});
    store_claude_session(*state_, key, owner_, std::move(session));
  }

  void end_of_output(std::unique_ptr<ClaudeSession> session) {
    release_claude_session(*state_, request_.session_key, owner_);
    const ClaudeCodeLimits& limits = state_->setup.limits;
    const std::string status = claude_exit_status_text(session->child, limits.exit_wait);
    std::string message = claude_exit_message(*session, status, limits.stderr_wait);
    session.reset();
    fail(std::move(message));
  }

  std::shared_ptr<ClaudeCodeState> state_;
  engine::TurnRequest request_;
  engine::ReplySender sender_;
  rt::CancelToken token_;
  rt::CancelToken stop_;
  std::uint64_t owner_ = 0;
  ClaudeLineParser parser_;
  ClaudeLineMapper mapper_;
  std::string reply_text_;  // since the last reset; what the child is taken to have answered
  std::vector<StreamEvent> pending_;
};

}  // namespace

ClaudeCodeProvider::ClaudeCodeProvider(ClaudeCodeSetup setup)
    : state_(std::make_shared<ClaudeCodeState>(std::move(setup))) {}

engine::ReplyBody ClaudeCodeProvider::start_reply(engine::TurnRequest request, engine::ReplySender sender,
                                                  rt::CancelToken token) {
  return [state = state_, request = std::move(request), sender = std::move(sender),
          token = std::move(token)]() mutable {
    // The reply owns the sender, so it is gone when the body returns.
    ClaudeReply(std::move(state), std::move(request), std::move(sender), std::move(token)).run();
  };
}

void stop_claude_sessions(ClaudeCodeProvider& provider) { drain_claude_sessions(provider.state()); }

}  // namespace ramifex::providers
