/*
 * Keeps the hub's map of running sign-ins, which is reached only under its lock. begin_sign_in
 * adds an entry and returns a guard with the token; cancel_sign_in signals through the token in
 * the map; the guard's release takes the entry out. The guard holds a plain pointer, so the hub
 * must outlive it.
 */
#include "core/hub/sign_ins.hpp"

#include <utility>

#include <fmt/format.h>

#include "core/providers/provider_status.hpp"

namespace ramifex::hub {

// Clearing the source's hub makes its destructor do nothing. Otherwise the moved-from guard would
// erase the entry that the new one now owns, as when begin_sign_in returns its result.
SignInGuard::SignInGuard(SignInGuard&& other) noexcept
    : hub_(std::exchange(other.hub_, nullptr)), provider_(std::move(other.provider_)) {}

void SignInGuard::release() {
  Hub* hub = std::exchange(hub_, nullptr);
  if (hub == nullptr) return;
  // The token leaves the map under the lock but is dropped after it: nothing runs under it.
  rt::CancelToken token;
  // Declared after the token, so the lock is destroyed first when the function ends.
  auto sign_ins = hub->sign_ins.lock();
  if (auto found = sign_ins->find(provider_); found != sign_ins->end()) {
    token = std::move(found->second);
    sign_ins->erase(found);
  }
}

std::string already_signing_in_message(std::string_view label) {
  return fmt::format("Already signing in to {}. Finish in your browser, or cancel.", label);
}

std::expected<SignInRegistration, std::string> begin_sign_in(Hub& hub, std::string_view provider) {
  rt::CancelToken token;
  {
    // The lookup and the insertion share one lock, so two simultaneous calls for a provider can't
    // both register.
    auto sign_ins = hub.sign_ins.lock();
    if (sign_ins->contains(provider)) {
      return std::unexpected(already_signing_in_message(providers::provider_label(provider)));
    }
    sign_ins->emplace(std::string(provider), token);
  }
  return SignInRegistration{SignInGuard(hub, std::string(provider)), std::move(token)};
}

// The entry stays until its guard is released, so a new sign-in is still refused while the
// cancelled one winds down.
void cancel_sign_in(Hub& hub, std::string_view provider) {
  auto sign_ins = hub.sign_ins.lock();
  if (auto found = sign_ins->find(provider); found != sign_ins->end()) found->second.cancel();
}

}  // namespace ramifex::hub
