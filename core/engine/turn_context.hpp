#pragma once
// What one reply task carries (its busy mark, the shared parts of the engine it uses, its
// token and its sink) and how a reply ended.
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "core/engine/busy.hpp"
#include "core/engine/engine.hpp"
#include "core/engine/event_sink.hpp"
#include "core/model/token_usage.hpp"

namespace ramifex::engine {

struct TurnContext {
  BusyGuard guard;
  SharedCanvas canvas;
  SharedRegistry registry;
  SharedTitleModel title_model;
  rt::CancelToken closing;
  rt::CancelToken closed;
  SharedIdentity identity;
  SharedBusyMap busy_map;
  SharedImportMap import_map;
  SharedFailedReplies failed_replies;
  rt::CancelToken reply_token;
  std::shared_ptr<EventSink> sink;
  bool counts_usage = false;  // set from the provider before the reply starts

  const std::string& thread_id() const { return guard.thread_id(); }
};

// Clones of the engine's parts for a reply that holds `mark`.
TurnContext make_turn_context(const Engine& engine, BusyMark mark, std::shared_ptr<EventSink> sink);

struct TurnOutcome {
  // The provider sent done, with the usage it reported.
  struct Finished {
    std::optional<model::TokenUsage> usage;
    bool operator==(const Finished&) const = default;
  };
  struct Failed {
    std::string message;
    bool operator==(const Failed&) const = default;
  };
  // The provider said so, or the reply's token was cancelled and it ended without a word.
  struct Cancelled {
    bool operator==(const Cancelled&) const = default;
  };

  std::variant<Finished, Failed, Cancelled> value;
  bool operator==(const TurnOutcome&) const = default;
};

}  // namespace ramifex::engine
