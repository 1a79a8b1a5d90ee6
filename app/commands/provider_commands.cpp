/*
 * Answers the page's requests about model providers by passing them to the hub. Saving or deleting
 * a key, refreshing and signing in send the new list as an event first and then answer with that
 * same list. A new key goes through check_and_store, which tries it by fetching the provider's
 * model catalogue before it is stored. Without a key hub, the key commands and the sign-in return
 * with the call unanswered, and the reply guard then answers in their place.
 */
#include "app/commands/provider_commands.hpp"

#include <algorithm>
#include <array>
#include <mutex>
#include <utility>

#include <fmt/format.h>

#include "app/app_events.hpp"
#include "app/page_events.hpp"
#include "core/hub/api_key_check.hpp"
#include "core/hub/key_writes.hpp"
#include "core/hub/model_catalogue.hpp"
#include "core/hub/sign_in.hpp"
#include "core/hub/sign_ins.hpp"
#include "core/providers/header_value.hpp"
#include "core/text/white_space.hpp"

namespace ramifex::app::commands {

namespace {

// The size is part of the type, so a fourth id compiles only with the size raised to 4.
constexpr std::array<std::string_view, 3> kApiKeyProviders{"anthropic", "openai", "openrouter"};

// Sends "providers:changed" with the list; the list's JSON text, which the command answers.
std::string emit_changed(CommandCall& call, const std::vector<providers::ProviderStatus>& statuses) {
  emit_providers_changed(*call.app, *call.state, statuses);
  return events::providers_payload(statuses);
}

void providers_status(CommandCall& call) {
  call.reply.resolve_text(events::providers_payload(call.state->hub->provider_statuses()));
}

void providers_refresh(CommandCall& call) {
  call.reply.resolve_text(emit_changed(call, call.state->hub->refresh_provider_statuses()));
}

void providers_checked(CommandCall& call) {
  // A copy of the receiver of its own: every waiter wakes when the check ends or its sender
  // goes away without it; the command does not fail on that account.
  rt::WatchReceiver<bool> checked = call.state->providers_checked;
  (void)checked.wait_for([](bool done) { return done; });
  providers_status(call);
}

// The key check and store, under the refresh lock so that a refresh or another save never
// overlaps them. The check runs outside every other lock; only the trimmed key is used.
std::expected<std::optional<std::string>, std::string> check_and_store(hub::Hub& hub, const std::string& id,
                                                                       std::string key) {
  std::lock_guard refreshing(hub.refresh_lock);
  // Read before the check, which waits on the provider, so that store_api_key is given the
  // generation from before that wait and not a later one.
  const std::uint64_t generation = hub::key_generation(hub, id);
  hub::HttpProvider object = hub::new_http_provider(hub.config.base_urls, id, key);
  const hub::CatalogueResult models = hub::fetch_model_catalogue(object, key, hub.config.check_limit);
  const std::string_view label = providers::provider_label(id);
  std::optional<std::string> notice;
  if (!models) {
    // Only a rejected key stops the save. After any other failure of the check the key is still
    // stored, and the reason goes back as the notice; an empty notice means that the check
    // succeeded.
    if (hub::is_rejected_key(models.error())) return std::unexpected(key_rejected_message(label));
    notice = saved_unchecked_notice(label, models.error().message);
  }
  // Built while object is still whole, since the call below moves it into the store together with
  // the key.
  providers::HubEntry entry = hub::http_provider_entry(id, object, models);
  if (auto stored = hub::store_api_key(hub, id, std::move(key), generation, std::move(object), std::move(entry));
      !stored) {
    return std::unexpected(stored.error());
  }
  return notice;
}

void api_key_set(CommandCall& call) {
  const std::string& provider = call.args.get<std::string>("provider");
  if (!takes_api_key(provider)) return call.reply.reject(takes_no_api_key_message(provider));
  // A pasted key often brings a line break or spaces along: " abc\n" becomes "abc", and a text of
  // white space alone ends up empty and is refused next.
  std::string key(text::trim(call.args.get<std::string>("key")));
  if (key.empty()) return call.reply.reject(kPasteAKeyFirst);
  // Trimming touches only the ends; a character inside the key that a header can't carry is caught
  // here, before any request is made.
  if (!providers::is_sendable_header_value(key)) return call.reply.reject(providers::kKeyCannotBeSent);
  hub::Hub* hub = call.state->hub->key_hub();
  if (hub == nullptr) return;  // a hub without keys: the guard answers
  auto notice = check_and_store(*hub, provider, std::move(key));
  if (!notice) return call.reply.reject(notice.error());
  // Read after the save, so the event and the answer don't carry a list from before it.
  const std::string statuses = emit_changed(call, call.state->hub->provider_statuses());
  call.reply.resolve_text(api_key_result_json(statuses, *notice));
}

void api_key_delete(CommandCall& call) {
  const std::string& provider = call.args.get<std::string>("provider");
  if (!takes_api_key(provider)) return call.reply.reject(takes_no_api_key_message(provider));
  hub::Hub* hub = call.state->hub->key_hub();
  if (hub == nullptr) return;
  // A failed deletion is answered with its error, and no change event is sent.
  if (auto deleted = hub::delete_api_key(*hub, provider); !deleted) return call.reply.reject(deleted.error());
  call.reply.resolve_text(emit_changed(call, call.state->hub->provider_statuses()));
}

// The sign-in page's address goes to every window as "signin:url".
class PageSignInEvents final : public hub::SignInEvents {
 public:
  explicit PageSignInEvents(AppHandle& app) : app_(app) {}
  void signin_url(std::string_view provider, std::string_view url) override {
    app_.emit(events::kSigninUrl, events::string_object({{"provider", provider}, {"url", url}}));
  }

 private:
  AppHandle& app_;
};

void provider_sign_in(CommandCall& call) {
  hub::Hub* hub = call.state->hub->key_hub();
  if (hub == nullptr) return;
  // Lives on this function's stack and refers to the application handle, so nothing may hold on to
  // it after the sign-in has returned.
  PageSignInEvents events(*call.app);
  auto statuses = hub::run_sign_in(*hub, call.args.get<std::string>("provider"), events, call.limits().sign_in);
  if (!statuses) return call.reply.reject(statuses.error());
  call.reply.resolve_text(emit_changed(call, *statuses));
}

// What the page sees of the cancelled sign-in is the answer of its own call.
void provider_sign_in_cancel(CommandCall& call) {
  // Without a key hub there is nothing to cancel, and the answer is null all the same; unlike the
  // other key hub commands, this one doesn't leave the call to the guard.
  if (hub::Hub* hub = call.state->hub->key_hub()) hub::cancel_sign_in(*hub, call.args.get<std::string>("provider"));
  call.reply.resolve_text("null");
}

}  // namespace

std::string takes_no_api_key_message(std::string_view provider) {
  return fmt::format("\"{}\" doesn't take an API key.", provider);
}

std::string key_rejected_message(std::string_view label) { return fmt::format("{} rejected that key.", label); }

std::string saved_unchecked_notice(std::string_view label, std::string_view reason) {
  return fmt::format("Saved, but couldn't reach {} to check it: {}", label, reason);
}

std::string api_key_result_json(std::string_view statuses_json, const std::optional<std::string>& notice) {
  // Doubled braces print as single ones. The list goes in as it is, so it must already be valid
  // JSON, while string_payload turns the notice into a JSON string. An empty list without a notice
  // gives {"statuses":[],"notice":null}.
  return fmt::format("{{\"statuses\":{},\"notice\":{}}}", statuses_json,
                     notice ? events::string_payload(*notice) : std::string("null"));
}

bool takes_api_key(std::string_view provider) {
  return std::find(kApiKeyProviders.begin(), kApiKeyProviders.end(), provider) != kApiKeyProviders.end();
}

void register_provider_commands(CommandBodies& bodies) {
  bodies.emplace("providers_status", providers_status);
  bodies.emplace("providers_refresh", providers_refresh);
  bodies.emplace("providers_checked", providers_checked);
  bodies.emplace("api_key_set", api_key_set);
  bodies.emplace("api_key_delete", api_key_delete);
  bodies.emplace("provider_sign_in", provider_sign_in);
  bodies.emplace("provider_sign_in_cancel", provider_sign_in_cancel);
}

}  // namespace ramifex::app::commands
