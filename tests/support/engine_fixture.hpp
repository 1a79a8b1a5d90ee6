#pragma once
// An engine over a real canvas folder in a temporary directory, with a scripted provider
// registered as "test" and a recording sink, for tests of whole turns.
#include <filesystem>
#include <memory>
#include <string>

#include "core/engine/engine.hpp"
#include "core/model/canvas.hpp"
#include "tests/support/recording_sink.hpp"
#include "tests/support/scripted_provider.hpp"
#include "tests/support/temp_dir.hpp"

namespace ramifex::testing {

struct EngineFixture {
  // Writes every thread of the canvas into "{dir}/Canvas.ramifex" and opens an engine on it.
  explicit EngineFixture(model::Canvas canvas, std::shared_ptr<engine::Provider> provider = nullptr);

  std::filesystem::path thread_file(std::string_view thread_id) const;
  // A copy of a thread as the engine holds it now.
  model::Thread thread(std::string_view thread_id) const;

  TempDir dir;
  std::filesystem::path folder;
  std::shared_ptr<engine::Engine> engine;
  std::shared_ptr<RecordingSink> sink;
};

}  // namespace ramifex::testing
