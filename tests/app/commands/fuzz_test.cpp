// A seeded storm of damaged arguments over every registered command, with and without an open
// canvas: each call is answered exactly once, nothing crashes, no reply or import is left
// marked, and the canvas still opens clean afterwards.
#include <gtest/gtest.h>

#include <random>

#include "app/commands/registry.hpp"
#include "core/engine/busy.hpp"
#include "core/store/canvas_folder.hpp"
#include "tests/app/commands/command_harness.hpp"

namespace ramifex::app::commands {
namespace {

using testing::CommandHarness;

// Arguments of each registered command that it would accept, all inside the test's folder.
nlohmann::json sound_args(std::string_view name, const std::filesystem::path& root) {
  if (name == "canvas_rename") return {{"name", "Renamed"}};
  if (name == "canvas_create_untitled" || name == kOpenRequestTake) return nlohmann::json::object();
  if (name == "canvas_folder_set") return {{"path", root.string()}};
  return {{"path", (root / "Fuzzed").string()}};
}

nlohmann::json nested(int depth) {
  nlohmann::json value = 1;
  for (int i = 0; i < depth; ++i) value = nlohmann::json::array({std::move(value)});
  return value;
}

// One damage, chosen by the generator; strings only ever grow, so paths stay in the folder.
nlohmann::json damaged(nlohmann::json args, std::mt19937& random) {
  const std::vector<nlohmann::json> replacements = {
      nullptr, true, -1, 1.5, 1e300, 18446744073709551615ull, nlohmann::json::array(), nlohmann::json::object(),
      nested(2000), std::string("\xff\xfe"), nlohmann::json::array({"a", 1})};
  switch (random() % 5) {
    case 0:  // the whole argument value
      return replacements[random() % replacements.size()];
    case 1:  // a key removed
      if (args.is_object() && !args.empty()) args.erase(args.begin());
      return args;
    case 2:  // a value replaced
      for (auto& [key, value] : args.items()) value = replacements[random() % replacements.size()];
      return args;
    case 3:  // invalid UTF-8 after a text
      for (auto& [key, value] : args.items()) {
        if (value.is_string()) value = value.get<std::string>() + "\xc3\x28\xed\xa0\x80";
      }
      return args;
    default:  // unread keys
      args["state"] = nested(50);
      args["\xff"] = nullptr;
      return args;
  }
}

void storm(CommandHarness& harness, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<std::string_view> names{kOpenRequestTake};
  for (const auto& [name, body] : registered_command_bodies()) names.push_back(name);
  std::vector<std::uint64_t> calls;
  for (int i = 0; i < 200; ++i) {
    const std::string_view name = names[random() % names.size()];
    nlohmann::json args = damaged(sound_args(name, harness.root), random);
    calls.push_back(harness.start_with(name, std::move(args)));
  }
  for (std::uint64_t id : calls) {
    harness.wait(id);
    EXPECT_EQ(harness.answers_for(id), 1u);
  }
}

TEST(FuzzTest, DamagedArgumentsWithoutACanvasAreEachAnsweredOnce) {
  CommandHarness harness;
  storm(harness, 20261216);
}

TEST(FuzzTest, DamagedArgumentsWithACanvasLeaveItClean) {
  CommandHarness harness;
  harness.create("Open");
  storm(harness, 7);
  auto engine = harness.open_engine();
  EXPECT_TRUE(engine::running_threads(*engine).empty());
  EXPECT_EQ(engine::import_count(*engine), 0u);
  const auto folder = engine->canvas->lock()->path;
  EXPECT_TRUE(store::open_canvas_folder(folder).has_value());
}

}  // namespace
}  // namespace ramifex::app::commands
