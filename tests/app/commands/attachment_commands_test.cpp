// Taking staged files off a composer and reading an attachment's text through the commands.
#include <gtest/gtest.h>

#include "app/commands/attachment_commands.hpp"
#include "tests/app/commands/command_harness.hpp"
#include "tests/support/temp_dir.hpp"

namespace ramifex::app::commands {
namespace {

namespace fs = std::filesystem;
using testing::CommandHarness;

std::string unstage_args(std::string_view thread, std::uint64_t index) {
  return nlohmann::json{{"threadId", thread}, {"index", index}}.dump();
}

std::string id_args(std::string_view id) { return nlohmann::json{{"id", id}}.dump(); }

model::Attached staged_file(std::string id) { return model::Attached{model::Attached::File{std::move(id), "a.txt"}}; }

TEST(AttachmentUnstageTest, PositionsPastTheEndAreRefusedAndTheRestMoveUp) {
  CommandHarness harness;
  harness.create("A");
  const std::string thread = harness.add_thread();
  {
    auto engine = harness.open_engine();
    engine->canvas->lock()->threads.at(thread).notes.staged = {staged_file("a-1"), staged_file("a-2")};
  }
  EXPECT_EQ(harness.call("attachment_unstage", unstage_args("t_missing", 0)).error(), "No such thread: t_missing");
  EXPECT_EQ(harness.call("attachment_unstage", unstage_args(thread, 2)).error(), kNothingStagedThere);
  auto view = harness.call("attachment_unstage", unstage_args(thread, 1));
  ASSERT_TRUE(view) << view.error();
  EXPECT_EQ(harness.call("attachment_unstage", unstage_args(thread, 1)).error(), kNothingStagedThere);
  {
    auto engine = harness.open_engine();
    EXPECT_EQ(engine->canvas->lock()->threads.at(thread).notes.staged, std::vector{staged_file("a-1")});
  }
  ASSERT_TRUE(harness.call("attachment_unstage", unstage_args(thread, 0)));
  const std::string saved =
      testing::read_file(harness.root / "A.ramifex" / "threads" / (thread + ".json"));
  EXPECT_EQ(saved.find("a-1"), std::string::npos);
  EXPECT_TRUE(harness.shell->emitted("canvas:changed").empty());
}

TEST(AttachmentTextTest, GivesTheTextOrNothingButNeverFails) {
  CommandHarness harness;
  EXPECT_EQ(harness.call("attachment_text", id_args("a-0123456789abcdef")).value(), "");
  harness.create("A");
  const std::string id = "a-0123456789abcdef";
  const fs::path folder = harness.root / "A.ramifex" / "attachments" / id;
  fs::create_directories(folder);
  testing::write_file(folder / "text.md", "Hello, “world”");
  {
    auto engine = harness.open_engine();
    model::AttachmentMeta meta;
    meta.id = id;
    meta.name = "a.txt";
    engine->canvas->lock()->attachments.push_back(meta);
  }
  EXPECT_EQ(harness.call("attachment_text", id_args(id)).value(), "Hello, “world”");
  EXPECT_EQ(harness.call("attachment_text", id_args("a-ffffffffffffffff")).value(), "");
  EXPECT_EQ(harness.call("attachment_text", id_args("../x")).value(), "");
  fs::remove(folder / "text.md");
  EXPECT_EQ(harness.call("attachment_text", id_args(id)).value(), "");
}

}  // namespace
}  // namespace ramifex::app::commands
