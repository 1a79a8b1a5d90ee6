#include "tests/support/claude_code_fixture.hpp"

#include <csignal>
#include <filesystem>
#include <sstream>

#include "tests/support/running_reply.hpp"

namespace ramifex::testing {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

const std::vector<std::string> kClaudeLoggedVariables = {"PATH", "HOME", "ANTHROPIC_API_KEY", "ANTHROPIC_AUTH_TOKEN",
                                                         "ANTHROPIC_BASE_URL", "CLAUDECODE"};

}  // namespace

providers::ClaudeCodeLimits short_claude_limits() {
  return providers::ClaudeCodeLimits{std::chrono::seconds(900), 2s, 1s, std::size_t{16} << 20};
}

model::Turn user_turn(std::string text) { return model::Turn{model::Turn::User{std::move(text)}}; }
model::Turn assistant_turn(std::string text) { return model::Turn{model::Turn::Assistant{std::move(text)}}; }
model::Turn context_turn(std::string label, std::string text) {
  return model::Turn{model::Turn::Context{std::move(label), std::move(text), std::nullopt}};
}

nlohmann::json text_delta_line(std::string text) {
  return {{"type", "stream_event"},
          {"event", {{"type", "content_block_delta"}, {"index", 0}, {"delta", {{"type", "text_delta"}, {"text", text}}}}},
          {"parent_tool_use_id", nullptr}};
}

ClaudeCodeTest::ClaudeCodeTest() {
  // As the application does: a write to a child that has gone must fail, not end the tests.
  std::signal(SIGPIPE, SIG_IGN);
  script(nlohmann::json::object());
}

void ClaudeCodeTest::script(nlohmann::json reply) {
  const nlohmann::json scenario = {
      {"log", log_path_.string()}, {"logEnv", kClaudeLoggedVariables}, {"reply", std::move(reply)}};
  write_file(dir_ / "scenario.json", scenario.dump());
}

providers::ClaudeCodeSetup ClaudeCodeTest::setup(providers::ClaudeCodeLimits limits) const {
  rt::Environment environment;
  environment.set("HOME", (dir_ / "home").string())
      .set("PATH", "/own/bin:/usr/bin:/bin")
      .set("RAMIFEX_FAKE_SCENARIO", (dir_ / "scenario.json").string());
  for (std::size_t i = 2; i < kClaudeLoggedVariables.size(); ++i) environment.set(kClaudeLoggedVariables[i], "set-by-test");
  return providers::ClaudeCodeSetup{RAMIFEX_PEERS_DIR "/fake_claude", scratch(),
                                    providers::CliContext{environment, "/login/bin:/usr/bin:/bin"}, limits};
}

std::shared_ptr<providers::ClaudeCodeProvider> ClaudeCodeTest::provider(providers::ClaudeCodeLimits limits) const {
  return std::make_shared<providers::ClaudeCodeProvider>(setup(limits));
}

engine::TurnRequest ClaudeCodeTest::request(std::string key, std::vector<model::Turn> turns, std::string model) {
  return engine::TurnRequest{std::move(key), std::move(model), "Be brief.\nReally.", std::move(turns), false};
}

std::vector<engine::StreamEvent> ClaudeCodeTest::reply(engine::Provider& provider, engine::TurnRequest request,
                                                       rt::CancelToken token) {
  RunningReply running(provider, std::move(request), std::move(token));
  return running.rest();
}

namespace {

std::vector<nlohmann::json> log_entries(const fs::path& path) {
  std::istringstream lines(read_file(path));
  std::vector<nlohmann::json> entries;
  for (std::string line; std::getline(lines, line);) entries.push_back(nlohmann::json::parse(line));
  return entries;
}

}  // namespace

std::vector<nlohmann::json> ClaudeCodeTest::starts() const {
  std::vector<nlohmann::json> found;
  for (nlohmann::json& entry : log_entries(log_path_)) {
    if (entry.contains("argv")) found.push_back(std::move(entry));
  }
  return found;
}

std::vector<FakeInput> ClaudeCodeTest::inputs() const {
  std::vector<FakeInput> found;
  for (const nlohmann::json& entry : log_entries(log_path_)) {
    if (!entry.contains("stdin")) continue;
    const std::string line = entry["stdin"];
    const auto message = nlohmann::json::parse(line);
    found.push_back(FakeInput{entry["pid"].get<pid_t>(), message["message"]["content"], line});
  }
  return found;
}

}  // namespace ramifex::testing
