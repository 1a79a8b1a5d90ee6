// Streaming replies: decoding a server-sent-event stream of small text deltas, and the cost
// per delta of relaying a reply from a loopback server to the reader of the reply channel.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/engine/provider.hpp"
#include "core/providers/anthropic.hpp"
#include "core/providers/sse.hpp"
#include "tests/support/loopback_http_server.hpp"

namespace {

using namespace ramifex;

std::string delta_event(int i) {
  return "event: content_block_delta\ndata: {\"type\":\"content_block_delta\",\"index\":0,"
         "\"delta\":{\"type\":\"text_delta\",\"text\":\"word" +
         std::to_string(i % 1000) + " \"}}\n\n";
}

// About 50 MB of deltas, cut into the 16 KiB pieces the HTTP client hands over.
const std::vector<std::string>& fifty_megabytes() {
  static const std::vector<std::string> chunks = [] {
    std::string stream;
    for (int i = 0; stream.size() < 50'000'000; ++i) stream += delta_event(i);
    std::vector<std::string> out;
    for (std::size_t at = 0; at < stream.size(); at += 16384) out.push_back(stream.substr(at, 16384));
    return out;
  }();
  return chunks;
}

void BM_SseDecode50MB(benchmark::State& state) {
  const auto& chunks = fifty_megabytes();
  std::size_t bytes = 0;
  for (const auto& chunk : chunks) bytes += chunk.size();
  for (auto _ : state) {
    providers::SseDecoder decoder;
    std::size_t events = 0;
    for (const auto& chunk : chunks) events += providers::sse_take_lines(decoder, chunk).size();
    benchmark::DoNotOptimize(events);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes) * state.iterations());
}
BENCHMARK(BM_SseDecode50MB)->Unit(benchmark::kMillisecond);

// The same stream through the decoder, the JSON reader and the Anthropic event handler.
void BM_SseDecodeAndHandle50MB(benchmark::State& state) {
  const auto& chunks = fifty_megabytes();
  std::size_t bytes = 0;
  for (const auto& chunk : chunks) bytes += chunk.size();
  for (auto _ : state) {
    providers::SseDecoder decoder;
    providers::AnthropicReplyState reply("claude-opus-4-6");
    std::size_t deltas = 0;
    for (const auto& chunk : chunks) {
      for (const auto& event : providers::sse_take_lines(decoder, chunk)) {
        if (reply.handle(nlohmann::json::parse(event.data, nullptr, false))) ++deltas;
      }
    }
    benchmark::DoNotOptimize(deltas);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes) * state.iterations());
}
BENCHMARK(BM_SseDecodeAndHandle50MB)->Unit(benchmark::kMillisecond);

// One Anthropic reply of 20,000 deltas from a loopback server, read off the reply channel and
// appended to the reply text as the engine does. Items per second = deltas relayed.
void BM_RelayPerDelta(benchmark::State& state) {
  constexpr int kDeltas = 20'000;
  std::vector<std::string> pieces(1);
  for (int i = 0; i < kDeltas; ++i) {
    if (pieces.back().size() > 16384) pieces.emplace_back();
    pieces.back() += delta_event(i);
  }
  pieces.back() += "event: message_stop\ndata: {\"type\":\"message_stop\"}\n\n";
  testing::LoopbackHttpServer server;
  server.route("POST", "/v1/messages", testing::Script::stream(pieces));
  auto provider = std::make_shared<providers::AnthropicProvider>("bench-key", server.base_url());
  engine::TurnRequest request{"t_benchmark000", "claude-opus-4-6", "", {model::Turn{model::Turn::User{"Go"}}}, false};

  for (auto _ : state) {
    auto channel = engine::make_reply_channel();
    engine::ReplyBody body = provider->start_reply(request, std::move(channel.sender), rt::CancelToken());
    std::thread task([&body] { body(); });
    std::string text;
    std::size_t deltas = 0;
    while (auto event = channel.receiver.recv()) {
      if (const auto* delta = std::get_if<engine::StreamEvent::Delta>(&event->value)) {
        text += delta->text;
        ++deltas;
      }
    }
    task.join();
    if (deltas != kDeltas) state.SkipWithError("deltas went missing");
    benchmark::DoNotOptimize(text);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(kDeltas) * state.iterations());
}
BENCHMARK(BM_RelayPerDelta)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
