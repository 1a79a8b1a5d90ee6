#include "tests/support/engine_fixture.hpp"

#include <gtest/gtest.h>

#include "core/store/thread_md.hpp"

namespace ramifex::testing {

EngineFixture::EngineFixture(model::Canvas canvas, std::shared_ptr<engine::Provider> provider)
    : folder(dir.path() / "Canvas.ramifex") {
  std::filesystem::create_directories(folder / "threads");
  canvas.path = folder;
  canvas.manifest.name = "Canvas";
  for (const auto& [id, thread] : canvas.threads) {
    auto saved = store::save_thread(canvas, id);
    EXPECT_TRUE(saved.has_value()) << id;
  }
  engine::ProviderRegistry registry;
  if (provider) registry.providers.emplace("test", std::move(provider));
  engine = engine::make_engine(std::move(canvas), std::move(registry));
  sink = std::make_shared<RecordingSink>(engine->canvas);
}

std::filesystem::path EngineFixture::thread_file(std::string_view thread_id) const {
  return folder / "threads" / (std::string(thread_id) + ".md");
}

model::Thread EngineFixture::thread(std::string_view thread_id) const {
  return engine->canvas->lock()->threads.at(std::string(thread_id));
}

}  // namespace ramifex::testing
