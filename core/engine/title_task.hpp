#pragma once
// The task that names a new conversation: asks the provider for a title and a description,
// and writes them unless the user or an earlier title got there first. Its failures go to
// standard error only.
#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "core/engine/engine.hpp"
#include "core/engine/event_sink.hpp"
#include "core/engine/provider.hpp"

namespace ramifex::engine {

inline constexpr std::chrono::seconds kTitleTimeLimit{60};

// Runs to completion on the caller's thread; gives up at `limit` or when `closing` is cancelled.
void title_task(const std::string& thread_id, TurnRequest request, SharedCanvas canvas,
                rt::CancelToken closing, std::shared_ptr<EventSink> sink,
                std::shared_ptr<Provider> provider,
                std::chrono::milliseconds limit = kTitleTimeLimit);

}  // namespace ramifex::engine
