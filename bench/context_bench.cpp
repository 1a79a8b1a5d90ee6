// How collecting a thread's context grows with the depth of its ancestry: chains of 100 and
// 1,000 ancestors, each thread branched from the last block of its parent. The time should grow
// about linearly with the number of items collected (ten times the items, about ten times the
// time).
#include <benchmark/benchmark.h>

#include <string>

#include "core/context/collect.hpp"
#include "core/text/instant.hpp"

namespace {

using namespace ramifex;

model::Canvas chain_canvas(int ancestors) {
  model::Canvas canvas;
  for (int i = 0; i <= ancestors; ++i) {
    model::Thread thread;
    thread.id = "t" + std::to_string(i);
    thread.model = "bench:model";
    for (int m = 0; m < 4; ++m) {
      model::Message message;
      message.id = thread.id + "m" + std::to_string(m);
      message.role = m % 2 == 0 ? model::MessageRole::User : model::MessageRole::Assistant;
      for (int b = 0; b < 5; ++b) {
        message.blocks.push_back(model::Block{message.id + "b" + std::to_string(b),
                                              "A paragraph of about sixty characters of markdown text.", 0});
      }
      thread.messages.push_back(std::move(message));
    }
    if (i > 0) {
      const model::Thread& parent = canvas.threads.at("t" + std::to_string(i - 1));
      thread.parent = model::Anchor{parent.id, parent.messages.back().blocks.back().id};
    }
    canvas.threads.emplace(thread.id, std::move(thread));
  }
  return canvas;
}

void BM_CollectInheritedContext(benchmark::State& state) {
  const int ancestors = static_cast<int>(state.range(0));
  const model::Canvas canvas = chain_canvas(ancestors);
  const std::string leaf = "t" + std::to_string(ancestors);
  std::size_t items = 0;
  for (auto _ : state) {
    auto collected = context::collect_inherited_context(canvas, leaf);
    items = collected.size();
    benchmark::DoNotOptimize(collected);
  }
  state.counters["items"] = static_cast<double>(items);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(items));
}
BENCHMARK(BM_CollectInheritedContext)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace
