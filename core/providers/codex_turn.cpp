// One Codex reply: a turn on the session's kept Codex thread or on a new one, its notifications
// turned into reply events, and a cancelled turn interrupted.
#include <fmt/format.h>

#include "core/model/cli_transcript.hpp"
#include "core/providers/codex_provider.hpp"
#include "core/providers/codex_wire.hpp"
#include "core/providers/event_fields.hpp"
#include "core/providers/provider_errors.hpp"
#include "core/providers/reply_texts.hpp"
#include "core/store/path_text.hpp"
#include "core/text/white_space.hpp"

namespace ramifex::providers {

namespace {

namespace fs = std::filesystem;
using engine::StreamEvent;
using nlohmann::json;

// Sent back without the provider prefix, as are the next two texts.
constexpr std::string_view kCodexAlreadyReplying = "Codex is already replying in this thread";
constexpr std::string_view kDidntStartThread = "Codex didn't start a thread";
constexpr std::string_view kDidntStartTurn = "Codex didn't start the turn";
constexpr std::string_view kReportedError = "Codex reported an error";
constexpr std::string_view kTurnInterrupted = "The turn was interrupted.";
// How long a cancelled turn waits for Codex to confirm the interruption.
constexpr auto kInterruptBound = std::chrono::seconds(2);

// The key becomes a folder name under the scratch folder, so just ASCII letters, digits, "-" and
// "_" pass: "a-1" is accepted, "../x" fails at its first dot. An empty key is refused because it
// would name the shared parent folder itself.
bool valid_session_key(std::string_view key) {
  if (key.empty()) return false;
  for (const char c : key) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!letter && !(c >= '0' && c <= '9') && c != '-' && c != '_') return false;
  }
  return true;
}

// The session key's busy mark, held for the whole reply.
class BusyMark {
 public:
  // The result of mark_busy decides whether this object owns the mark. The key is held by
  // reference, so the string must outlive the mark; the request does, as the caller holds it for
  // the whole reply.
  BusyMark(CodexProvider& provider, const std::string& key)
      : provider_(provider), key_(key), held_(provider.mark_busy(key)) {}
  // A copy would clear the same mark a second time.
  BusyMark(const BusyMark&) = delete;
  BusyMark& operator=(const BusyMark&) = delete;
  ~BusyMark() {
    // A refused second reply must not clear the mark that the first one still holds.
    if (held_) provider_.clear_busy(key_);
  }
  bool held() const { return held_; }

 private:
  CodexProvider& provider_;
  const std::string& key_;
  const bool held_;
};

// What the notifications of the running turn have said so far.
struct TurnProgress {
  std::string reply_text;  // since the last reset
  // Set by a delta and cleared by a reset; tells whether a new message has text to replace.
  bool text_seen = false;
  std::optional<model::TokenUsage> usage;
  // Kept aside because an "error" notification does not end the turn; used if the turn then fails
  // without a message of its own.
  std::optional<std::string> last_error;
};

struct TurnEnd {
  std::optional<std::string> error;  // none: completed
};

// Picks the turn's own message, then the last reported error, then a fixed text. With a blank turn
// message and an earlier "overloaded", the result is "overloaded" with the provider prefix.
std::string failed_turn_text(const json& notification, const TurnProgress& progress) {
  std::optional<std::string> text = string_at(notification, {"params", "turn", "error", "message"});
  if (text && text::is_blank(*text)) text.reset();
  if (!text) text = progress.last_error;
  if (!text) return std::string(kReportedError);
  return prefix_with_provider(kCodexName, codex_error_message(*text));
}

// Applies one notification of the turn; an end when it finished the turn.
std::optional<TurnEnd> follow(const json& notification, const std::string& turn_id, TurnProgress& progress,
                              const engine::ReplySender& sender, const rt::CancelToken& token) {
  if (!is_for_turn(notification, turn_id)) return std::nullopt;
  const auto method = string_at(notification, {"method"});
  if (!method) return std::nullopt;
  if (*method == "item/agentMessage/delta") {
    auto delta = string_at(notification, {"params", "delta"});
    // An empty delta must not set text_seen, or the next message would trigger a reset with
    // nothing to clear.
    if (!delta || delta->empty()) return std::nullopt;
    progress.text_seen = true;
    // Appended before the send below moves the text out.
    progress.reply_text += *delta;
    sender.send(StreamEvent{StreamEvent::Delta{std::move(*delta)}}, token);
  } else if (*method == "item/started") {
    const auto type = string_at(notification, {"params", "item", "type"});
    // The reply is the last agent message alone. "Looking" followed by a new agentMessage and
    // "Found it" sends Reset between them and leaves "Found it" in reply_text. Clearing the flag
    // keeps two starts in a row from sending two resets.
    if (type == "agentMessage" && progress.text_seen) {
      progress.text_seen = false;
      progress.reply_text.clear();
      sender.send(StreamEvent{StreamEvent::Reset{}}, token);
    } else if (type == "webSearch") {
      sender.send(StreamEvent{StreamEvent::Activity{std::string(kSearchingTheWeb)}}, token);
    }
  } else if (*method == "thread/tokenUsage/updated") {
    // Each update replaces the one before instead of adding to it; a count that is absent or
    // malformed becomes 0.
    progress.usage = model::TokenUsage{
        count_at(notification, {"params", "tokenUsage", "last", "inputTokens"}).value_or(0),
        count_at(notification, {"params", "tokenUsage", "last", "outputTokens"}).value_or(0), std::nullopt};
  } else if (*method == "error") {
    auto message = string_at(notification, {"params", "error", "message"});
    if (!message) message = string_at(notification, {"params", "message"});
    // A blank message leaves an earlier useful one in place.
    if (message && !text::is_blank(*message)) progress.last_error = std::move(message);
  } else if (*method == "turn/completed") {
    const auto status = string_at(notification, {"params", "turn", "status"});
    if (status == "completed") return TurnEnd{};
    // Codex ends a turn it interrupted itself; waiting on would keep the thread busy for ever.
    if (status == "interrupted") return TurnEnd{prefix_with_provider(kCodexName, kTurnInterrupted)};
    // Every other status, a missing one included, counts as a failure.
    return TurnEnd{failed_turn_text(notification, progress)};
  }
  return std::nullopt;
}

// After a cancel: asks Codex to stop the turn and gives it a short while to confirm.
void interrupt_turn(const std::shared_ptr<CodexConnection>& connection, const std::string& thread_id,
                    const std::string& turn_id, CodexSubscription& subscription) {
  codex_send_request(connection, "turn/interrupt", json{{"threadId", thread_id}, {"turnId", turn_id}});
  // Fixed once, so other notifications arriving meanwhile cannot stretch the wait.
  const auto deadline = rt::Clock::now() + kInterruptBound;
  // The reply's own token is already cancelled here, so this wait gets a fresh one and is bounded
  // by the deadline alone.
  const rt::CancelToken no_cancel;
  while (auto notification = subscription.next(deadline, no_cancel)) {
    // Notifications read here are dropped, since a cancelled reply sends nothing more.
    if (string_at(*notification, {"method"}) == "turn/completed" && is_for_turn(*notification, turn_id)) return;
  }
}

// The model is set here and not in turn_start_params, which is why a kept thread serves only
// requests for the same model.
json thread_start_params(const engine::TurnRequest& request, const fs::path& folder) {
  return json{{"approvalPolicy", "never"}, {"baseInstructions", request.system}, {"cwd", store::path_text(folder)},
              {"ephemeral", true},         {"model", request.model},             {"sandbox", "read-only"}};
}

json turn_start_params(const std::string& thread_id, const std::string& prompt) {
  return json{{"input", json::array({json{{"text", prompt}, {"type", "text"}}})}, {"threadId", thread_id}};
}

}  // namespace

// Returns an error text, or none both for a finished reply and for a cancelled one; only the
// finished one sends Done. The steps build on each other: busy mark, kept thread, connection,
// thread id, subscription, turn id, then the notification loop.
std::optional<std::string> codex_stream_turn(const std::shared_ptr<CodexProvider>& provider,
                                             const engine::TurnRequest& request, const engine::ReplySender& sender,
                                             const rt::CancelToken& token) {
  if (!valid_session_key(request.session_key)) {
    return fmt::format("Invalid session key \"{}\"", request.session_key);
  }
  // Lives until the function returns, so every early exit below also gives the mark back.
  const BusyMark busy(*provider, request.session_key);
  if (!busy.held()) return std::string(kCodexAlreadyReplying);
  // Back in the provider only when this reply is done, so a failed reply starts afresh.
  std::optional<CodexThread> kept = provider->take_kept_thread(request.session_key);

  auto connection = codex_connection(*provider, token);
  if (!connection) return connection.error();
  // No turn runs yet, so there is nothing to interrupt.
  if (token.cancelled()) return std::nullopt;
  const std::shared_ptr<CodexConnection>& codex = *connection;

  // A thread belongs to the connection it was started on. One kept from connection 3 is not used
  // once the current number is 4, even if the model matches.
  const bool reusable = kept && kept->connection_number == codex->number() && kept->model == request.model;
  const model::CliTranscript transcript =
      model::build_cli_transcript(reusable ? std::optional(kept->turns) : std::nullopt, request.turns);
  std::string thread_id;
  std::string prompt;
  // Continuing the kept thread takes both a reusable thread and an incremental transcript;
  // otherwise a new thread is started.
  if (const auto* incremental = std::get_if<model::CliTranscript::Incremental>(&transcript.value);
      reusable && incremental != nullptr) {
    thread_id = kept->thread_id;
    prompt = incremental->text;
  } else {
    // An incremental text can also come without a reusable thread and then opens the new one; the
    // full transcript is read only when it is the form present.
    prompt = incremental != nullptr ? incremental->text : std::get<model::CliTranscript::Full>(transcript.value).text;
    const fs::path folder = provider->scratch_folder() / "codex" / request.session_key;
    std::error_code error;
    // A folder left by an earlier reply with this key is no error, and the error_code form reports
    // failure without throwing.
    fs::create_directories(folder, error);
    if (error) {
      return fmt::format("Couldn't create {}: {}", store::path_text(folder),
                         model::IoError::from_errno(error.value()).to_string());
    }
    auto started = codex_request(codex, "thread/start", thread_start_params(request, folder), token);
    if (!started) return codex_failure(started.error());
    auto id = string_at(*started, {"thread", "id"});
    if (!id) return std::string(kDidntStartThread);
    thread_id = std::move(*id);
  }

  // Subscribed before the turn starts, so none of its notifications can be missed.
  auto subscription = subscribe_codex_thread(codex, thread_id);
  if (!subscription) return subscription.error();
  auto turn = codex_request(codex, "turn/start", turn_start_params(thread_id, prompt), token);
  if (!turn) return codex_failure(turn.error());
  // Needed both to pick out this turn's notifications and to interrupt it.
  const auto turn_id = string_at(*turn, {"turn", "id"});
  if (!turn_id) return std::string(kDidntStartTurn);

  TurnProgress progress;
  while (true) {
    // A turn may stay silent for long, so no deadline applies.
    auto notification = subscription->next(rt::kNoDeadline, token);
    // Checked before the notification is used, so one that arrives together with the cancel is not
    // passed on.
    if (token.cancelled()) {
      interrupt_turn(codex, thread_id, *turn_id, *subscription);
      return std::nullopt;
    }
    // Without a deadline or a cancel, an empty result means no more notifications will come, so
    // the reply ends with the connection's closing text.
    if (!notification) return codex_closing_text(*codex);
    auto end = follow(*notification, *turn_id, progress, sender, token);
    if (!end) continue;
    if (end->error) return end->error;
    if (!request.one_off) {
      // The kept turns are the request's plus this reply, the state the next build_cli_transcript
      // call compares against. Only the text since the last reset goes in, matching what the
      // receiver has left.
      std::vector<model::Turn> turns = request.turns;
      turns.push_back(model::Turn{model::Turn::Assistant{progress.reply_text}});
      // Put back before Done is sent, and with the connection number that the next reply checks.
      provider->keep_thread(request.session_key,
                            CodexThread{thread_id, request.model, std::move(turns), codex->number()});
    }
    sender.send(StreamEvent{StreamEvent::Done{progress.usage}}, token);
    return std::nullopt;
  }
}

}  // namespace ramifex::providers
