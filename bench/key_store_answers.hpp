#pragma once
// The page benchmarks start the application, which reads its providers' keys from the desktop's
// key store, and some give it a key. A key store that never answers (a keyring that waits on a
// prompt nobody sees, as one started by the session bus on demand does) would hold such a
// benchmark for many minutes before it failed without saying why. So each one first stores and
// removes a key of its own, as the application does, and ends at once, saying how to run it,
// when the store does not answer in time.
#include <errno.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "platform/keyring/keychain_store.hpp"

namespace ramifex::bench {

// Far more than a key store on a busy machine takes, far less than the minute a benchmark may
// take to fail.
inline constexpr std::chrono::seconds kKeyStoreLimit{30};

// Ends the program with a message when the key store does not store and remove a key within
// the limit. The call that does not answer cannot be taken back: the program ends around it.
inline void require_key_store() {
  auto answer = std::make_shared<std::promise<std::string>>();
  std::future<std::string> answered = answer->get_future();
  std::thread([answer] {
    keyring::KeychainStore store("app.ramifex.bench");
    auto stored = store.set("key-store-check", "check");
    if (stored) stored = store.remove("key-store-check");
    answer->set_value(stored ? std::string() : stored.error());
  }).detach();
  std::string failure;
  if (answered.wait_for(kKeyStoreLimit) == std::future_status::timeout) {
    failure = "the desktop's key store did not answer within " + std::to_string(kKeyStoreLimit.count()) + " s";
  } else {
    failure = answered.get();
  }
  if (failure.empty()) return;
  std::fprintf(stderr,
               "%s: %s. Run it with a key store of its own:\n"
               "  xvfb-run -a dbus-run-session -- tests/support/with_keyring %s\n",
               program_invocation_short_name, failure.c_str(), program_invocation_name);
  std::fflush(stderr);
  std::_Exit(EXIT_FAILURE);
}

}  // namespace ramifex::bench
