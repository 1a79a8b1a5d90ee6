#pragma once
// The running sign-ins: at most one per provider, each with the token that cancels it. An entry
// lives exactly as long as its guard, so every way a sign-in ends lets the user start another.
#include <expected>
#include <string>
#include <string_view>

#include "core/hub/hub.hpp"
#include "core/rt/cancel_token.hpp"

namespace ramifex::hub {

// Names a provider's entry among the running sign-ins; releasing it (or dropping it) removes the
// entry without cancelling its token.
class SignInGuard {
 public:
  SignInGuard(Hub& hub, std::string provider) : hub_(&hub), provider_(std::move(provider)) {}
  SignInGuard(SignInGuard&& other) noexcept;
  SignInGuard& operator=(SignInGuard&&) = delete;
  SignInGuard(const SignInGuard&) = delete;
  SignInGuard& operator=(const SignInGuard&) = delete;
  ~SignInGuard() { release(); }

  // Removes the entry now; later calls do nothing.
  void release();

 private:
  Hub* hub_;
  std::string provider_;
};

struct SignInRegistration {
  SignInGuard guard;
  rt::CancelToken token;
};

// "Already signing in to {}. Finish in your browser, or cancel."
std::string already_signing_in_message(std::string_view label);

// Registers a sign-in of the provider with a fresh token; refused while one of it runs.
std::expected<SignInRegistration, std::string> begin_sign_in(Hub& hub, std::string_view provider);

// Cancels the provider's running sign-in; nothing when none runs.
void cancel_sign_in(Hub& hub, std::string_view provider);

}  // namespace ramifex::hub
