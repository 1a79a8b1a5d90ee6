/*
 * Splits a loaded canvas into separately locked parts and shuts their work down in stages.
 * Shutdown cancels `closing`, passes once through the canvas mutex, cancels the replies then
 * running and polls the busy and import maps until both are empty or time is up. It cancels
 * `closed` while holding the canvas mutex, so a step that checks the token under that mutex gets
 * an answer that holds until it lets go.
 */
#include "core/engine/engine.hpp"

#include <thread>

#include "core/engine/busy.hpp"
#include "core/store/package.hpp"

namespace ramifex::engine {
namespace {

constexpr std::chrono::milliseconds kStopPollInterval{10};

CanvasIdentity identity_of(const std::filesystem::path& folder) {
  return CanvasIdentity{store::canvas_name_from_path(folder), folder, std::nullopt};
}

}  // namespace

// `canvas` is declared first, so it exists by the time `identity` reads the path from it; `loaded`
// has already been moved from.
Engine::Engine(model::Canvas loaded, ProviderRegistry providers)
    : canvas(std::make_shared<Guarded<model::Canvas>>(lock_rank::kCanvas, "canvas", std::move(loaded))),
      registry(std::make_shared<SharedGuarded<ProviderRegistry>>(lock_rank::kRegistry, "registry",
                                                                 std::move(providers))),
      busy_map(std::make_shared<Guarded<BusyMap>>(lock_rank::kBusyMap, "busy map")),
      title_model(std::make_shared<Guarded<std::optional<std::string>>>(lock_rank::kTitleModel,
                                                                        "title model")),
      identity(std::make_shared<Guarded<CanvasIdentity>>(lock_rank::kIdentity, "identity",
                                                         identity_of(canvas->lock()->path))),
      import_map(std::make_shared<Guarded<ImportMap>>(lock_rank::kImportMap, "import map")),
      failed_replies(std::make_shared<Guarded<FailedReplies>>(lock_rank::kFailedReplies, "failed replies")) {}

bool Engine::cancel_all_and_wait(std::chrono::milliseconds limit) {
  closing.cancel();
  // Whatever held the canvas when closing began has finished its step.
  { auto settled = canvas->lock(); }
  for (const std::string& thread_id : running_threads(*this)) cancel_turn(*this, thread_id);
  const auto deadline = std::chrono::steady_clock::now() + limit;
  bool ended = false;
  while (true) {
    if (running_threads(*this).empty() && import_count(*this) == 0) {
      ended = true;
      break;
    }
    // Checked after the look at the maps, so a zero `limit` still gets one look. With 25 ms the
    // looks come at about 0, 10, 20 and 30 ms.
    if (std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(kStopPollInterval);
  }
  {
    auto locked = canvas->lock();
    closed.cancel();
  }
  return ended;
}

std::shared_ptr<Engine> make_engine(model::Canvas canvas, ProviderRegistry registry) {
  return std::make_shared<Engine>(std::move(canvas), std::move(registry));
}

std::string next_import_ticket(Engine& engine) {
  // `fetch_add` returns the value before the increment, so the first ticket is made from 0 and
  // concurrent callers get different numbers.
  return import_ticket(engine.next_ticket.fetch_add(1));
}

void clear_reply_error(const Engine& engine, std::string_view thread_id) {
  auto failed = engine.failed_replies->lock();
  if (auto found = failed->find(thread_id); found != failed->end()) failed->erase(found);
}

}  // namespace ramifex::engine
