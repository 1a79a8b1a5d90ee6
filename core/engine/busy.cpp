/*
 * Tracks running replies in a shared map from thread id to cancel token. Acquiring a guard inserts
 * the entry, and releasing the guard cancels the token and erases the entry, whereas cancelling a
 * turn leaves the entry in place.
 */
#include "core/engine/busy.hpp"

namespace ramifex::engine {

BusyGuard::BusyGuard(std::string thread_id, SharedBusyMap busy_map)
    : thread_id_(std::move(thread_id)), busy_map_(std::move(busy_map)) {}

BusyGuard::~BusyGuard() { release(); }

void BusyGuard::release() {
  if (!busy_map_) return;
  // Emptying the member first makes a later release, including the destructor's, do nothing. The
  // local pointer outlives the lock declared after it, so the map still exists when it is
  // unlocked.
  SharedBusyMap busy_map = std::move(busy_map_);
  auto busy = busy_map->lock();
  auto entry = busy->find(thread_id_);
  if (entry == busy->end()) return;
  // Cancelled under the lock: the token's callbacks may only notify.
  entry->second.cancel();
  busy->erase(entry);
}

std::expected<BusyMark, model::CoreError> acquire_busy_guard(const Engine& engine,
                                                             std::string_view thread_id) {
  auto busy = engine.busy_map->lock();
  // Lookup and insertion are one step under the lock, so of two callers for the same thread only
  // one gets the mark.
  auto [entry, inserted] = busy->try_emplace(std::string(thread_id));
  if (!inserted) return std::unexpected(model::CoreError::message(std::string(kStillReplying)));
  rt::CancelToken token = entry->second;
  return BusyMark{BusyGuard(std::string(thread_id), engine.busy_map), std::move(token)};
}

void release_busy_guard(BusyGuard guard) { guard.release(); }

void cancel_turn(const Engine& engine, std::string_view thread_id) {
  auto busy = engine.busy_map->lock();
  if (auto entry = busy->find(std::string(thread_id)); entry != busy->end()) entry->second.cancel();
}

std::vector<std::string> running_threads(const Engine& engine) {
  std::vector<std::string> ids;
  {
    auto busy = engine.busy_map->lock();
    ids.reserve(busy->size());
    for (const auto& [thread_id, token] : *busy) ids.push_back(thread_id);
  }
  // The map already keeps its keys in byte order.
  return ids;
}

std::uint64_t import_count(const Engine& engine) { return engine.import_map->lock()->size(); }

std::optional<BusyLock> canvas_is_idle(Guarded<BusyMap>& busy_map, Guarded<ImportMap>& import_map) {
  BusyLock busy = busy_map.lock();
  if (!busy->empty()) return std::nullopt;
  // This lock is a temporary that ends with the check; only the busy map stays locked for the
  // caller.
  if (!import_map.lock()->empty()) return std::nullopt;
  return busy;
}

}  // namespace ramifex::engine
