#pragma once
// The sentences a sign-in answers with, each shown next to the provider's sign-in control.
#include <chrono>
#include <string>
#include <string_view>

#include "core/rt/child_process.hpp"

namespace ramifex::hub {

// "{} doesn't sign in from Ramifex." with the label, or the id as sent when it has none.
std::string no_sign_in_message(std::string_view name);
// "{} isn't installed."
std::string sign_in_not_installed_message(std::string_view label);
// "Couldn't start {}'s sign-in ({}). Try again." with the label and the error's kind words.
std::string couldnt_start_sign_in_message(std::string_view label, std::string_view kind_words);
// "Sign-in didn't finish ({}). Try again."
std::string sign_in_unfinished_message(std::string_view reason);
// "couldn't wait for it: {}" with the error's kind words.
std::string couldnt_wait_for_sign_in(std::string_view kind_words);
// "Sign-in finished, but {} still isn't signed in. Try again."
std::string still_signed_out_message(std::string_view label);
// "it exited with code {}", or "it stopped unexpectedly" when a signal ended it.
std::string sign_in_exit_text(const rt::ExitStatus& status);
// "Sign-in timed out after {} {}. Try again.": whole minutes rounded up, at least 1.
std::string sign_in_timeout_message(std::chrono::milliseconds limit);

}  // namespace ramifex::hub
