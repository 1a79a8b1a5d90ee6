#include "core/hub/key_writes.hpp"

#include <mutex>
#include <utility>

#include "core/hub/api_key_check.hpp"
#include "core/providers/header_value.hpp"
#include "core/rt/blocking_pool.hpp"

namespace ramifex::hub {
namespace {

std::uint64_t generation_of(const HubState& state, std::string_view id) {
  auto found = state.key_generation.find(id);
  return found != state.key_generation.end() ? found->second : 0;
}

}  // namespace

std::uint64_t key_generation(Hub& hub, std::string_view id) { return generation_of(*hub.state.lock(), id); }

std::expected<void, std::string> store_api_key(Hub& hub, std::string_view id, std::string key,
                                               std::uint64_t generation_seen, HttpProvider object,
                                               providers::HubEntry entry) {
  if (!providers::is_sendable_header_value(key)) return std::unexpected(std::string(providers::kKeyCannotBeSent));
  // Taken here rather than in the job, so that a write waiting on a prompt holds no pool
  // thread but its own.
  std::lock_guard writing(hub.key_write_mutex);
  auto stored = rt::BlockingPool::shared()
                    .submit([&hub, account = std::string(id), key = std::move(key), generation_seen,
                             object = std::move(object), entry = std::move(entry)]() mutable
                            -> std::expected<void, std::string> {
                      if (generation_of(*hub.state.lock(), account) != generation_seen) {
                        return std::unexpected(std::string(kKeyRemovedMeanwhile));
                      }
                      // Deletions wait for the key-write mutex, so the generation holds.
                      if (auto saved = hub.key_store->set(account, key); !saved) return saved;
                      auto state = hub.state.lock();
                      state->key_record.insert_or_assign(account, key);
                      state->provider_cache.insert_or_assign(account, CachedHttpProvider{std::move(object), key});
                      replace_hub_entry(*state, std::move(entry));
                      return {};
                    })
                    .join();
  if (!stored) return std::unexpected(std::string(kKeySaveFailed));
  return *stored;
}

std::expected<void, std::string> delete_api_key(Hub& hub, std::string_view id) {
  std::lock_guard writing(hub.key_write_mutex);
  auto deleted = rt::BlockingPool::shared()
                     .submit([&hub, account = std::string(id)]() -> std::expected<void, std::string> {
                       if (auto removed = hub.key_store->remove(account); !removed) return removed;
                       auto state = hub.state.lock();
                       state->key_generation[account] += 1;
                       state->key_record.insert_or_assign(account, std::nullopt);
                       state->provider_cache.erase(account);
                       replace_hub_entry(*state, no_key_entry(account));
                       return {};
                     })
                     .join();
  if (!deleted) return std::unexpected(keychain_remove_failed_message(deleted.error().message));
  return *deleted;
}

}  // namespace ramifex::hub
