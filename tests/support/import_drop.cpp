/*
 * Size-checks the dropped files, then prepares and starts their drop under one canvas lock, held
 * until start_drop has returned.
 */
#include "tests/support/import_drop.hpp"

#include <gtest/gtest.h>

#include "core/attachments/picked_file.hpp"

namespace ramifex::testing {

rt::Task<void> drop_files(EngineFixture& fixture, engine::ImportReaders& readers, DroppedFiles files) {
  std::vector<engine::AcceptedImport> accepted;
  for (auto& [path, plan] : files) {
    auto checked = attachments::check_attachment_size(path);
    EXPECT_TRUE(checked.has_value()) << path;
    // A rejected file has already failed the test; skipping it avoids reading an empty result.
    if (!checked) continue;
    accepted.push_back(engine::AcceptedImport{path, checked->name, checked->kind, std::move(plan)});
  }
  auto canvas = fixture.engine->canvas->lock();
  return engine::start_drop(
      engine::prepare_drop(*fixture.engine, *canvas, std::move(accepted), "test:model", fixture.sink), readers);
}

}  // namespace ramifex::testing
