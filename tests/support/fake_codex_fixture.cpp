#include "tests/support/fake_codex_fixture.hpp"

#include <gtest/gtest.h>

#include <sstream>

#include "core/rt/environment.hpp"

namespace ramifex::testing {

namespace {

using nlohmann::json;

const std::vector<std::string> kCodexLoggedVariables = {"PATH", "CODEX_HOME", "OPENAI_API_KEY", "CODEX_API_KEY",
                                                        "OPENAI_BASE_URL", "KEPT_BY_RAMIFEX"};
constexpr const char* kLoginPath = "/login/shell/bin:/usr/bin:/bin";

}  // namespace

FakeCodex::FakeCodex() {
  rt::prepare_process();
  script(codex_basics());
}

void FakeCodex::script(const json& app_server) const {
  const json scenario = {{"log", (dir_ / "log.jsonl").string()}, {"logEnv", kCodexLoggedVariables}, {"appServer", app_server}};
  write_file(dir_ / "scenario.json", scenario.dump());
}

providers::CodexHomePaths FakeCodex::paths() const {
  return providers::CodexHomePaths{RAMIFEX_PEERS_DIR "/fake_codex", dir_ / "data" / "codex-home", dir_ / "home" / ".codex",
                                   dir_ / "cache" / "cli-scratch" / "codex"};
}

providers::CliContext FakeCodex::context() const {
  rt::Environment environment;
  environment.set("HOME", (dir_ / "home").string())
      .set("PATH", "/own/bin")
      .set("RAMIFEX_FAKE_SCENARIO", (dir_ / "scenario.json").string())
      .set("OPENAI_API_KEY", "sk-secret")
      .set("CODEX_API_KEY", "codex-secret")
      .set("OPENAI_BASE_URL", "https://elsewhere.invalid")
      .set("KEPT_BY_RAMIFEX", "kept");
  return providers::CliContext{environment, kLoginPath};
}

std::shared_ptr<providers::CodexProvider> FakeCodex::provider(std::chrono::seconds start_limit,
                                                              std::shared_ptr<providers::CodexLauncher> launcher) const {
  if (!launcher) launcher = std::make_shared<providers::DefaultCodexLauncher>(paths(), context());
  return std::make_shared<providers::CodexProvider>(dir_ / "cache" / "cli-scratch", std::move(launcher),
                                                    kFakeCodexVersion, start_limit);
}

std::vector<json> FakeCodex::log() const {
  std::istringstream lines(read_file(dir_ / "log.jsonl"));
  std::vector<json> entries;
  for (std::string line; std::getline(lines, line);) entries.push_back(json::parse(line));
  return entries;
}

std::vector<json> FakeCodex::starts() const {
  std::vector<json> entries;
  for (json& entry : log()) {
    if (entry.contains("pid")) entries.push_back(std::move(entry));
  }
  return entries;
}

std::vector<std::string> FakeCodex::received() const {
  std::vector<std::string> lines;
  for (const json& entry : log()) {
    if (entry.contains("received")) lines.push_back(entry["received"]);
  }
  return lines;
}

std::size_t FakeCodex::calls(const std::string& method) const {
  std::size_t count = 0;
  for (const std::string& line : received()) {
    const json message = json::parse(line, nullptr, false);
    if (message.is_object() && message.value("method", "") == method) ++count;
  }
  return count;
}

std::expected<providers::CodexAppServer, std::string> GatedLauncher::prepare_codex_home() {
  {
    std::unique_lock lock(mutex_);
    ++entries_;
    changed_.notify_all();
    changed_.wait(lock, [&] { return open_; });
  }
  return inner_->prepare_codex_home();
}

bool GatedLauncher::wait_entered() {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, std::chrono::seconds(30), [&] { return entries_ > 0; });
}

void GatedLauncher::open() {
  std::lock_guard lock(mutex_);
  open_ = true;
  changed_.notify_all();
}

int GatedLauncher::entries() const {
  std::lock_guard lock(mutex_);
  return entries_;
}

json answer(const json& result) { return json{{"result", result}}; }

json notify(const std::string& method, const json& params) {
  return json{{"notify", {{"method", method}, {"params", params}}}};
}

json codex_basics() {
  json threads = json::array();
  json turns = json::array();
  for (int i = 1; i <= 4; ++i) {
    threads.push_back(json::array({answer({{"thread", {{"id", "th" + std::to_string(i)}}}})}));
    turns.push_back(json::array({answer({{"turn", {{"id", "tu" + std::to_string(i)}}}})}));
  }
  return json{{"on",
               {{"initialize", json::array({answer(json::object())})},
                {"thread/start", threads},
                {"turn/start", turns},
                {"model/list", json::array({answer({{"data", json::array()}})})}}}};
}

}  // namespace ramifex::testing
