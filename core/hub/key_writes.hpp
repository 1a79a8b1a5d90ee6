#pragma once
// What the key commands change in the hub: a checked key saved to the key store and recorded,
// and a key removed. The key store is written under the key-write mutex, never under the state
// mutex (a write may wait on an unlock prompt for as long as the user takes), so readers of the
// hub keep their answers meanwhile; keys and the hub's record still change together.
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "core/hub/hub.hpp"

namespace ramifex::hub {

inline constexpr std::string_view kKeyRemovedMeanwhile = "The key was removed while it was being checked.";
inline constexpr std::string_view kKeySaveFailed = "Couldn't save the key to the keychain.";

// How often the id's key was deleted; a save compares it before it stores.
std::uint64_t key_generation(Hub& hub, std::string_view id);

// Blocking, on the blocking pool. Refuses a key that cannot travel in a header. Stores the key
// only when no deletion came since `generation_seen`; then records it, caches the object built
// for it and puts `entry` in place. The caller holds the refresh lock throughout.
std::expected<void, std::string> store_api_key(Hub& hub, std::string_view id, std::string key,
                                               std::uint64_t generation_seen, HttpProvider object,
                                               providers::HubEntry entry);

// Blocking, on the blocking pool. Deletes the key from the key store (a missing one counts as
// deleted), then records the deletion: generation + 1, no key, no cached object, the no-key
// entry.
std::expected<void, std::string> delete_api_key(Hub& hub, std::string_view id);

}  // namespace ramifex::hub
