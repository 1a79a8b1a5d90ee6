// A provider refresh whose four network branches (Codex's model list and the three API-key
// services' model lists, each from a loopback peer) all answer after 300 ms, against the same
// refresh with only Codex's answer delayed, in the same run. The branches run at once, so the
// first should take at most 1.2x the second. The load average is reported beside each.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>

#include "core/hub/refresh.hpp"
#include "tests/support/hub_peers.hpp"

namespace {

using namespace ramifex;
using nlohmann::json;
using testing::Script;

constexpr std::chrono::milliseconds kDelay{300};

// A model list answered after `delay`.
Script delayed_list(std::chrono::milliseconds delay, std::string body) {
  Script script = Script::fixed(200, "");
  script.steps = {Script::Bytes{std::move(body), delay}};
  return script;
}

void run_refreshes(benchmark::State& state, bool delay_services) {
  testing::HubPeers peers;
  peers.agents_signed_in();
  peers.codex_models(json::array({{{"model", "gpt-5.5"}}}), json::array({{{"sleep", kDelay.count()}}}));
  const std::chrono::milliseconds service_delay = delay_services ? kDelay : std::chrono::milliseconds(0);
  for (const char* id : {"anthropic", "openai", "openrouter"}) {
    peers.keys->plant(id, "sk-bench");
    peers.answer_models(id, delayed_list(service_delay, testing::model_list({"gpt-5"})));
  }
  peers.answer_key(Script::fixed(200, "{}"));
  auto hub = peers.make_hub();
  hub::refresh_provider_statuses(*hub);  // starts the app-server, reads the keys

  for (auto _ : state) {
    auto statuses = hub::refresh_provider_statuses(*hub);
    for (const auto& status : statuses) {
      if (status.state != providers::ProviderState::Ready) state.SkipWithError(status.detail.c_str());
    }
  }
  double load[1] = {0};
  if (::getloadavg(load, 1) == 1) state.counters["load1"] = load[0];
}

void BM_RefreshAllFourDelayed(benchmark::State& state) { run_refreshes(state, true); }
void BM_RefreshCodexDelayed(benchmark::State& state) { run_refreshes(state, false); }

BENCHMARK(BM_RefreshAllFourDelayed)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(BM_RefreshCodexDelayed)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

}  // namespace
