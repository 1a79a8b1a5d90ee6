#pragma once
// Dropping files on an engine as the import command does: under the canvas mutex the files
// are registered in the import map and their drop is started.
#include <filesystem>
#include <utility>
#include <vector>

#include "core/engine/file_import.hpp"
#include "tests/support/engine_fixture.hpp"

namespace ramifex::testing {

using DroppedFiles = std::vector<std::pair<std::filesystem::path, engine::FilingPlan>>;

// The handle of the drop's filing thread; every path must pass the size check.
rt::Task<void> drop_files(EngineFixture& fixture, engine::ImportReaders& readers, DroppedFiles files);

}  // namespace ramifex::testing
