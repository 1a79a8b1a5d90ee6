#pragma once
// Automatic titles without the task around them: which threads get one, the request that asks
// a model for a title and a one-sentence description, and the reading of its answer.
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/engine/provider.hpp"
#include "core/model/thread.hpp"

namespace ramifex::engine {

inline constexpr std::string_view kTitleSystemPrompt =
    "You name conversations. Reply with exactly two lines and nothing else. Line 1: a title of "
    "at most six words, with no quotes and no closing punctuation. Line 2: one sentence of at "
    "most 25 words saying what the conversation is about.";
inline constexpr std::string_view kTitleSessionPrefix = "title-";
inline constexpr std::size_t kTitleInputScalars = 6000;
inline constexpr std::size_t kTitleScalars = 60;
inline constexpr std::size_t kDescriptionScalars = 200;

// Why a title was not made, as the title task reports it on standard error.
inline constexpr std::string_view kTitleCanvasClosed = "the canvas was closed";
inline constexpr std::string_view kTitleTimedOut = "the title timed out";
inline constexpr std::string_view kTitleEndedUnexpectedly = "the title ended unexpectedly";
inline constexpr std::string_view kTitleUnusableReply = "unusable reply";
// "Couldn't title thread {}: {}\n"
std::string title_failure_line(std::string_view thread_id, std::string_view reason);
// "Couldn't save the title of thread {}: {}\n"
std::string title_save_failure_line(std::string_view thread_id, std::string_view error);

// Whether the thread still takes a title: the user has not named it and it has no description.
bool takes_title(const model::Thread& thread);
// takes_title, and the thread holds exactly one assistant message (its first answer).
bool wants_first_title(const model::Thread& thread);

// The md of the blocks of the first message with the role, joined by blank lines; empty when
// no message has the role.
std::string first_message_text(std::span<const model::Message> messages, model::MessageRole role);

// The title request for the thread: session "title-{id}", the given model id, the title system
// prompt, and one user turn of at most 6000 scalar values of "{user}\n\n---\n\n{assistant}"
// (the thread's first user and first assistant message); a one-off request.
TurnRequest build_title_request(const model::Thread& thread, std::string_view model_id);

// The title model when it is set and resolves, else the thread's own model; none when neither
// resolves.
std::optional<ResolvedModel> resolve_title_model(const ProviderRegistry& registry,
                                                 const std::optional<std::string>& title_model,
                                                 std::string_view thread_model);

// The text without white space, quotes ("'‘’“”), "#", "*", "_" and "`" at either end.
std::string_view clean_title_text(std::string_view text);
// The cleaned line without a leading label (given in lower case, matched in any ASCII case),
// cleaned again.
std::string_view strip_label_prefix(std::string_view line, std::string_view label);
// At most `limit` scalar values: a longer text keeps its first limit - 1 and gets "…".
std::string truncate_chars(std::string_view text, std::size_t limit);

struct TitleReply {
  std::string title;        // at most 60 scalar values
  std::string description;  // at most 200 scalar values
  bool operator==(const TitleReply&) const = default;
};

// The first two non-blank lines of the answer, without their labels "title:" and
// "description:", cut to their limits; none when either is missing or empty (unusable).
std::optional<TitleReply> parse_title_reply(std::string_view answer);

// Writes the reply into a thread that still takes a title: the description always, the title
// as the name of a root thread only. False, with nothing changed, when the thread no longer
// takes one.
bool apply_title(model::Thread& thread, const TitleReply& reply);

}  // namespace ramifex::engine
