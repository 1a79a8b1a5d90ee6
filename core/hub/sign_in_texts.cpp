/*
 * Builds the sentences a sign-in shows the user, each a pure function of its arguments. Two
 * results are only fragments, the exit text and the failed wait: they are worded to fit the
 * brackets of sign_in_unfinished_message, so they carry no capital or full stop.
 */
#include "core/hub/sign_in_texts.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "core/providers/cli_run.hpp"

namespace ramifex::hub {

std::string no_sign_in_message(std::string_view name) {
  return fmt::format("{} doesn't sign in from Ramifex.", name);
}

std::string sign_in_not_installed_message(std::string_view label) { return fmt::format("{} isn't installed.", label); }

std::string couldnt_start_sign_in_message(std::string_view label, std::string_view kind_words) {
  return fmt::format("Couldn't start {}'s sign-in ({}). Try again.", label, kind_words);
}

std::string sign_in_unfinished_message(std::string_view reason) {
  return fmt::format("Sign-in didn't finish ({}). Try again.", reason);
}

std::string couldnt_wait_for_sign_in(std::string_view kind_words) {
  return fmt::format("couldn't wait for it: {}", kind_words);
}

std::string still_signed_out_message(std::string_view label) {
  return fmt::format("Sign-in finished, but {} still isn't signed in. Try again.", label);
}

std::string sign_in_exit_text(const rt::ExitStatus& status) { return providers::exit_code_reason(status.code); }

std::string sign_in_timeout_message(std::chrono::milliseconds limit) {
  // Rounding up keeps the sentence from naming less time than the limit: 600,000 ms gives 10
  // minutes and 61,000 ms gives 2. A limit of zero would round to 0, so the floor makes it "1
  // minute".
  const auto minutes = std::max<std::int64_t>(1, std::chrono::ceil<std::chrono::minutes>(limit).count());
  return fmt::format("Sign-in timed out after {} {}. Try again.", minutes, minutes == 1 ? "minute" : "minutes");
}

}  // namespace ramifex::hub
