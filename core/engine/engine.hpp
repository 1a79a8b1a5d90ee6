#pragma once
// The engine of one open canvas: the loaded canvas and everything that turns a user message
// into a stored reply, each part behind its own lock so that tasks can share exactly the parts
// they use. Tasks hold these parts, never the engine itself.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "core/engine/guarded.hpp"
#include "core/engine/import_entry.hpp"
#include "core/engine/provider.hpp"
#include "core/model/canvas.hpp"
#include "core/rt/cancel_token.hpp"

namespace ramifex::engine {

// The lock order, checked in debug builds: a thread may only take a lock ranked above every
// lock it holds. The canvas mutex is outermost; under it the registry comes before the title
// model, and the busy map before the import map and the identity. The application's
// open-canvas slot ranks above the canvas (the sink compares it while the canvas is locked).
namespace lock_rank {
inline constexpr int kCanvas = 100;
inline constexpr int kRegistry = 200;
inline constexpr int kTitleModel = 300;
inline constexpr int kBusyMap = 400;
inline constexpr int kImportMap = 500;
inline constexpr int kIdentity = 600;
inline constexpr int kFailedReplies = 700;
}  // namespace lock_rank

// The canvas's display identity: the name shown (the pending name while a rename waits), the
// folder as last seen, and a new name waiting until no reply runs and no file is being read.
struct CanvasIdentity {
  std::string display_name;
  std::filesystem::path folder_path;
  std::optional<std::string> pending_name;
  bool operator==(const CanvasIdentity&) const = default;
};

// Thread id -> the token of that thread's running reply.
using BusyMap = std::map<std::string, rt::CancelToken>;
// Ticket -> the file still being read.
using ImportMap = std::map<std::string, ImportEntry>;
// The threads whose last message is a reply that was stored but failed, so it may be run again.
using FailedReplies = std::set<std::string, std::less<>>;

using SharedCanvas = std::shared_ptr<Guarded<model::Canvas>>;
using SharedRegistry = std::shared_ptr<SharedGuarded<ProviderRegistry>>;
using SharedBusyMap = std::shared_ptr<Guarded<BusyMap>>;
using SharedTitleModel = std::shared_ptr<Guarded<std::optional<std::string>>>;
using SharedIdentity = std::shared_ptr<Guarded<CanvasIdentity>>;
using SharedImportMap = std::shared_ptr<Guarded<ImportMap>>;
using SharedFailedReplies = std::shared_ptr<Guarded<FailedReplies>>;

struct Engine {
  Engine(model::Canvas loaded, ProviderRegistry providers);
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  SharedCanvas canvas;
  SharedRegistry registry;
  SharedBusyMap busy_map;
  SharedTitleModel title_model;
  // Cancelled first when the canvas is about to close: replies that end then skip a waiting
  // rename, title tasks stop, new imports are refused.
  rt::CancelToken closing;
  // Cancelled last, when the wait for running work has ended: imports still reading stop.
  rt::CancelToken closed;
  SharedIdentity identity;
  SharedImportMap import_map;
  // Taken only under the canvas mutex.
  SharedFailedReplies failed_replies;
  std::atomic<std::uint64_t> next_ticket{0};
  std::atomic<std::uint64_t> revision_counter{0};

  // Stops the canvas's work: cancels `closing`, then every running reply, then waits (looking
  // every 10 ms) until no reply runs and no file is read, at most `limit`; cancels `closed` in
  // every case. True when everything ended in time.
  bool cancel_all_and_wait(std::chrono::milliseconds limit);
};

std::shared_ptr<Engine> make_engine(model::Canvas canvas, ProviderRegistry registry = {});

// The ticket of the next accepted import; the counter is never reset while the engine lives.
std::string next_import_ticket(Engine& engine);

// Forgets that the thread's last reply failed. Called under the canvas mutex.
void clear_reply_error(const Engine& engine, std::string_view thread_id);

}  // namespace ramifex::engine
