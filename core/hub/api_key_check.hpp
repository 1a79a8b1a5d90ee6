#pragma once
// The status check of one API-key provider: its key as last read (the key store is read once
// per run of the application, then the hub's record answers), the provider object built for
// that key or reused, and the model list fetched with it, as a hub entry.
#include <optional>
#include <string>
#include <string_view>

#include "core/hub/hub.hpp"
#include "core/hub/model_catalogue.hpp"
#include "core/providers/provider_status.hpp"

namespace ramifex::hub {

struct ApiKeyCheck {
  std::optional<HttpProvider> object;
  providers::HubEntry entry;
  std::optional<std::string> key;  // the key the check used; none without one
  std::string id;
};

// Blocking: the key store read on the blocking pool outside every lock (only when the hub has
// no record for the id), then the fetch within the hub's check limit.
ApiKeyCheck check_api_key_provider(Hub& hub, std::string_view id);

// The entry of an API-key provider whose object was built: ready with the models, or error
// with the load failure's detail; the object stays in both. A rejected key is the caller's.
providers::HubEntry http_provider_entry(std::string_view id, const HttpProvider& object,
                                        const CatalogueResult& result);

// The entry of an API-key provider without a key: "Add an API key to use {}."
providers::HubEntry no_key_entry(std::string_view id);

// "{} rejected the saved key. Replace it in Models & keys."
std::string rejected_key_detail(std::string_view label);

// A failure that means the service refused the key (401, 403).
bool is_rejected_key(const CatalogueError& error);

}  // namespace ramifex::hub
