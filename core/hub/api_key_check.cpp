#include "core/hub/api_key_check.hpp"

#include <utility>

#include <fmt/format.h>

#include "core/rt/blocking_pool.hpp"

namespace ramifex::hub {
namespace {

using providers::HubEntry;
using providers::ProviderState;

constexpr std::string_view kReadCrashedReason = "Couldn't read the key from the keychain";

HubEntry error_entry(std::string_view id, std::string detail) {
  return HubEntry{providers::new_provider_status(id, ProviderState::Error, std::move(detail), {}), nullptr};
}

// The key as the hub's record has it, reading the key store first when the record has no
// entry for the id. A failed read leaves the record alone (the next check reads again).
std::expected<std::optional<std::string>, std::string> current_key(Hub& hub, std::string_view id) {
  {
    auto state = hub.state.lock();
    if (auto found = state->key_record.find(id); found != state->key_record.end()) return found->second;
  }
  auto read = rt::BlockingPool::shared()
                  .submit([store = hub.key_store, account = std::string(id)] { return store->get(account); })
                  .join();
  if (!read) return std::unexpected(providers::retry_detail(kReadCrashedReason));
  if (!*read) return std::unexpected(providers::retry_detail(read->error()));
  // A key command that recorded a key meanwhile wins over what was just read.
  auto state = hub.state.lock();
  return state->key_record.try_emplace(std::string(id), std::move(**read)).first->second;
}

// The cached object when it was built with exactly this key, else a new one.
HttpProvider object_for_key(Hub& hub, std::string_view id, const std::string& key) {
  {
    auto state = hub.state.lock();
    auto cached = state->provider_cache.find(id);
    if (cached != state->provider_cache.end() && cached->second.key == key) return cached->second.object;
  }
  return new_http_provider(hub.config.base_urls, id, key);
}

}  // namespace

std::string rejected_key_detail(std::string_view label) {
  return fmt::format("{} rejected the saved key. Replace it in Models & keys.", label);
}

bool is_rejected_key(const CatalogueError& error) { return error.status == 401 || error.status == 403; }

HubEntry no_key_entry(std::string_view id) {
  return HubEntry{providers::new_provider_status(id, ProviderState::NoKey,
                                                fmt::format("Add an API key to use {}.", providers::provider_label(id)),
                                                {}),
                  nullptr};
}

HubEntry http_provider_entry(std::string_view id, const HttpProvider& object, const CatalogueResult& result) {
  HubEntry entry = result ? HubEntry{providers::new_provider_status(id, ProviderState::Ready, "", *result), nullptr}
                          : error_entry(id, providers::load_failure_detail(id, result.error().message));
  entry.provider = provider_object(object);
  return entry;
}

ApiKeyCheck check_api_key_provider(Hub& hub, std::string_view id) {
  ApiKeyCheck check{std::nullopt, {}, std::nullopt, std::string(id)};
  auto key = current_key(hub, id);
  if (!key) {
    check.entry = error_entry(id, std::move(key.error()));
    return check;
  }
  if (!*key) {
    check.entry = no_key_entry(id);
    return check;
  }
  check.key = std::move(**key);
  HttpProvider object = object_for_key(hub, id, *check.key);
  CatalogueResult models = fetch_model_catalogue(object, *check.key, hub.config.check_limit);
  if (!models && is_rejected_key(models.error())) {
    check.entry = error_entry(id, rejected_key_detail(providers::provider_label(id)));
    return check;
  }
  check.entry = http_provider_entry(id, object, models);
  check.object = std::move(object);
  return check;
}

}  // namespace ramifex::hub
