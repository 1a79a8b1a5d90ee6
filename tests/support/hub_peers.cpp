/*
 * Sets up the peers a hub talks to: routes on a local HTTP server for the key providers, and a
 * JSON scenario for the fake agent programs. Each method that changes the scenario writes the
 * whole file again. config() ties both to a hub through base URLs, program paths and an
 * environment that names the scenario file. The free functions at the end read a hub's state for
 * checks and build a model list reply.
 */
#include "tests/support/hub_peers.hpp"

#include <sstream>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "app/hub_config.hpp"

namespace ramifex::testing {

HubPeers::HubPeers() {
  // As the application does, so a write to a fake agent that has gone fails instead.
  rt::prepare_process();
  scenario_ = {{"log", (dir / "agents.jsonl").string()}, {"commands", nlohmann::json::object()}};
  // Both agents start signed out; agents_signed_in() or sign_in_marker() changes that.
  scenario_["commands"]["auth status"] = {{"stdout", "{\"loggedIn\":false}\n"}};
  scenario_["commands"]["login status"] = {{"stdout", "Not logged in\n"}, {"exit", 1}};
  write_scenario();
}

std::string HubPeers::base_url(std::string_view id) const { return fmt::format("{}/{}", server.base_url(), id); }

std::string HubPeers::models_target(std::string_view id) {
  // The query is part of the route's target. Other ids take the plain form, so "openai" gives
  // "/openai/models".
  if (id == "anthropic") return "/anthropic/v1/models?limit=1000";
  return fmt::format("/{}/models", id);
}

void HubPeers::answer_models(std::string_view id, Script script) {
  server.route("GET", models_target(id), std::move(script));
}

void HubPeers::answer_key(Script script) { server.route("GET", "/openrouter/key", std::move(script)); }

void HubPeers::agent_answers(const std::string& args, nlohmann::json command) {
  // Replaces the whole entry for these arguments: agents_signed_in() thereby also drops the exit
  // code 1 of "login status", and an "ifSignedIn" answer added earlier would go too.
  scenario_["commands"][args] = std::move(command);
  write_scenario();
}

void HubPeers::agents_signed_in() {
  agent_answers("auth status", {{"stdout", "{\"loggedIn\":true}\n"}});
  agent_answers("login status", {{"stdout", "Logged in using ChatGPT\n"}});
}

void HubPeers::codex_app_server(nlohmann::json script) {
  scenario_["appServer"] = std::move(script);
  write_scenario();
}

void HubPeers::codex_models(nlohmann::json models, nlohmann::json before) {
  // The model list goes after the entries in `before`: with one entry there, it becomes the second
  // for "model/list".
  before.push_back({{"result", {{"data", std::move(models)}}}});
  codex_app_server({{"on", {{"initialize", {{{"result", nlohmann::json::object()}}}}, {"model/list", before}}}});
}

std::filesystem::path HubPeers::sign_in_marker() {
  const std::filesystem::path marker = dir / "signed-in";
  scenario_["signedInMarker"] = marker.string();
  // Added beside the existing answers, which stay in place. The marker file itself is not created
  // here; the caller gets its path.
  scenario_["commands"]["auth status"]["ifSignedIn"] = {{"stdout", "{\"loggedIn\":true}\n"}};
  scenario_["commands"]["login status"]["ifSignedIn"] = {{"stdout", "Logged in using ChatGPT\n"}};
  write_scenario();
  return marker;
}

void HubPeers::log_env(std::vector<std::string> names) {
  scenario_["logEnv"] = std::move(names);
  write_scenario();
}

std::vector<nlohmann::json> HubPeers::agent_log() const {
  std::vector<nlohmann::json> entries;
  std::istringstream lines(read_file(dir / "agents.jsonl"));
  // Parsing without exceptions turns an unreadable line into a discarded value that keeps its
  // place in the list, instead of throwing.
  for (std::string line; std::getline(lines, line);) entries.push_back(nlohmann::json::parse(line, nullptr, false));
  return entries;
}

void HubPeers::write_scenario() const { write_file(dir / "scenario.json", scenario_.dump()); }

hub::HubConfig HubPeers::config() const {
  hub::HubConfig config;
  config.scratch_folder = dir / "cli-scratch";
  config.codex_home = dir / "codex-home";
  config.claude_program = kFakeClaudeProgram;
  config.codex_program = kFakeCodexProgram;
  for (std::string_view id : {"anthropic", "openai", "openrouter"}) config.base_urls.emplace(id, base_url(id));
  config.check_limit = std::chrono::seconds(20);
  // The paths are captured by value, so the function does not depend on this object's lifetime.
  // Each call builds the environment afresh from the process's own and removes CODEX_HOME, so a
  // value set on the developer's machine does not reach the agents.
  config.cli_context = [home = dir / "home", scenario = dir / "scenario.json"] {
    rt::Environment environment = rt::process_environment();
    environment.set("HOME", home.string()).set("RAMIFEX_FAKE_SCENARIO", scenario.string()).remove("CODEX_HOME");
    return providers::CliContext{environment, std::nullopt, providers::kCliLimit};
  };
  return config;
}

std::shared_ptr<hub::Hub> HubPeers::make_hub() const {
  return std::make_shared<hub::Hub>(config(), app::initial_hub_entries(false), keys);
}

Recorded recorded(hub::Hub& hub, std::string_view id) {
  auto state = hub.state.lock();
  auto found = state->key_record.find(id);
  if (found == state->key_record.end()) return std::nullopt;
  return found->second;
}

providers::HubEntry hub_entry(hub::Hub& hub, std::string_view id) {
  for (const providers::HubEntry& entry : hub.state.lock()->entries) {
    if (entry.status.id == id) return entry;
  }
  // Marks the test as failed but lets it go on with an empty entry.
  ADD_FAILURE() << "no entry " << id;
  return {};
}

std::optional<CachedProvider> cached_provider(hub::Hub& hub, std::string_view id) {
  auto state = hub.state.lock();
  auto found = state->provider_cache.find(id);
  if (found == state->provider_cache.end()) return std::nullopt;
  // Key and object are taken while the state is still locked, so they belong to the same cache
  // entry.
  return CachedProvider{found->second.key, hub::provider_object(found->second.object)};
}

std::string model_list(std::initializer_list<std::string_view> ids) {
  // Starts as an array, so no ids give {"data":[]} rather than null; "a" and "b" give
  // {"data":[{"id":"a"},{"id":"b"}]}.
  nlohmann::json data = nlohmann::json::array();
  for (std::string_view id : ids) data.push_back({{"id", id}});
  return nlohmann::json{{"data", data}}.dump();
}

}  // namespace ramifex::testing
