#pragma once
// A Claude Code provider over the fake `claude` in a temporary folder: the scenario it plays,
// what it logged (each start and each stdin line with the pid), short limits, and the reply's
// events read the way the engine reads them.
#include <sys/types.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/engine/provider.hpp"
#include "core/providers/claude_code.hpp"
#include "tests/support/temp_dir.hpp"

namespace ramifex::testing {

// Limits for tests: waits in milliseconds rather than seconds.
providers::ClaudeCodeLimits short_claude_limits();

model::Turn user_turn(std::string text);
model::Turn assistant_turn(std::string text);
model::Turn context_turn(std::string label, std::string text);

// The program's output line for a piece of reply text.
nlohmann::json text_delta_line(std::string text);

// One line the fake read on its standard input.
struct FakeInput {
  pid_t pid;
  std::string content;  // the message's "content"
  std::string line;     // the whole line as written
};

class ClaudeCodeTest : public ::testing::Test {
 protected:
  ClaudeCodeTest();

  // Writes the scenario with this "reply" section (an empty one echoes every message).
  void script(nlohmann::json reply);

  providers::ClaudeCodeSetup setup(providers::ClaudeCodeLimits limits = short_claude_limits()) const;
  std::shared_ptr<providers::ClaudeCodeProvider> provider(
      providers::ClaudeCodeLimits limits = short_claude_limits()) const;

  static engine::TurnRequest request(std::string key, std::vector<model::Turn> turns,
                                     std::string model = "sonnet");

  // Every event of one reply, up to the closing of its channel.
  static std::vector<engine::StreamEvent> reply(engine::Provider& provider, engine::TurnRequest request,
                                                rt::CancelToken token = {});

  std::vector<nlohmann::json> starts() const;  // the start entries of the log
  std::vector<FakeInput> inputs() const;       // the stdin entries of the log
  std::filesystem::path scratch() const { return dir_ / "cli-scratch"; }

  TempDir dir_;
  const std::filesystem::path log_path_ = dir_ / "log.jsonl";
};

}  // namespace ramifex::testing
