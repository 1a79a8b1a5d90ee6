// A canvas folder can come from someone else. These tests plant links in one and check
// that opening, saving and reading it writes, deletes and reads nothing outside it.
#include <filesystem>
#include <map>

#include <gtest/gtest.h>

#include "core/attachments/attachment_folder.hpp"
#include "core/store/attachments_index.hpp"
#include "core/store/canvas_folder.hpp"
#include "core/store/manifest_file.hpp"
#include "core/store/shelf_file.hpp"
#include "core/store/thread_md.hpp"
#include "tests/support/canvas_folder_builder.hpp"
#include "tests/support/temp_dir.hpp"

namespace ramifex::store {
namespace {

namespace fs = std::filesystem;
using ramifex::testing::CanvasFolderBuilder;
using ramifex::testing::read_file;
using ramifex::testing::TempDir;
using ramifex::testing::write_file;

constexpr std::string_view kId = "a-ba7816bf8f01cfea";

// Every path under a folder with its content ("" for folders) and, for links, the target.
std::map<std::string, std::string> snapshot(const fs::path& root) {
  std::map<std::string, std::string> out;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const std::string key = fs::relative(entry.path(), root).string();
    if (entry.is_symlink()) {
      out[key] = "-> " + fs::read_symlink(entry.path()).string();
    } else if (entry.is_regular_file()) {
      out[key] = read_file(entry.path());
    } else {
      out[key] = "";
    }
  }
  return out;
}

class PlantedLinksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    write_file(outside_ / "Downloads" / "report.tmp", "someone's download");
    write_file(outside_ / "Downloads" / "keep.tmp", "another");
    write_file(outside_ / "victim.txt", "precious");
    write_file(outside_ / ".ssh" / "id_ed25519", "PRIVATE KEY");
    thread_ = ramifex::testing::thread_id("one");
    CanvasFolderBuilder(folder()).thread({thread_, {ramifex::testing::block_id("one")}})
        .file("attachments.json", "[]\n")
        .write();
  }
  fs::path folder() const { return canvas_ / "c.ramifex"; }

  TempDir outside_;
  TempDir canvas_;
  std::string thread_;
};

TEST_F(PlantedLinksTest, OpeningCleansNothingThroughLinkedFolders) {
  fs::remove_all(folder() / "attachments");
  fs::remove_all(folder() / "outputs");
  fs::create_directory_symlink(outside_ / "Downloads", folder() / "attachments");
  fs::create_directory_symlink(outside_ / "Downloads", folder() / "outputs");
  fs::create_symlink(outside_ / "nowhere.md", folder() / "threads" / "x.md.tmp");
  const auto before = snapshot(outside_.path());

  auto opened = open_canvas_folder(folder());
  ASSERT_TRUE(opened.has_value());
  EXPECT_EQ(snapshot(outside_.path()), before);
  // The dangling link itself is a leftover of ours and goes; its target never appears.
  EXPECT_FALSE(fs::is_symlink(folder() / "threads" / "x.md.tmp"));
  EXPECT_FALSE(fs::exists(outside_ / "nowhere.md"));
}

TEST_F(PlantedLinksTest, LinkedTemporariesAreReplacedNotWrittenThrough) {
  fs::create_symlink(outside_ / "victim.txt", folder() / "attachments.json.tmp");
  fs::create_symlink(outside_ / "victim.txt", folder() / "threads" / (thread_ + ".md.tmp"));
  fs::create_symlink(outside_ / "victim.txt", folder() / "ramifex.json.tmp");
  const auto before = snapshot(outside_.path());

  auto canvas = open_canvas_folder(folder());
  ASSERT_TRUE(canvas.has_value());
  fs::create_symlink(outside_ / "victim.txt", folder() / "shelf.json.tmp");
  fs::create_symlink(outside_ / "victim.txt", folder() / "ramifex.json.tmp");
  fs::create_symlink(outside_ / "victim.txt", folder() / "threads" / (thread_ + ".json.tmp"));
  EXPECT_TRUE(save_attachments_index(*canvas));
  EXPECT_TRUE(save_shelf(*canvas));
  EXPECT_TRUE(save_manifest(*canvas));
  EXPECT_TRUE(save_thread(*canvas, thread_));
  EXPECT_EQ(snapshot(outside_.path()), before);
  EXPECT_TRUE(open_canvas_folder(folder()).has_value());
}

TEST_F(PlantedLinksTest, ALinkedTextFileIsNeverRead) {
  write_file(folder() / "attachments" / kId / "notes.txt", "x");
  fs::create_symlink(outside_ / ".ssh" / "id_ed25519", folder() / "attachments" / kId / "text.md");
  model::AttachmentMeta meta;
  meta.id = std::string(kId);
  meta.name = "notes.txt";
  meta.kind = attachments::AttachmentKind::Text;
  EXPECT_FALSE(attachments::text_md_path(folder(), kId));
  EXPECT_TRUE(attachments::attachment_text_missing(folder(), meta));
  const model::AttachmentMeta existing =
      attachments::load_existing_attachment(folder(), kId, "notes.txt", meta.kind, 1);
  EXPECT_EQ(existing.text, model::TextStatus::failed("the file is damaged"));

  // A stored file that links out is no stored file either.
  fs::create_symlink(outside_ / ".ssh" / "id_ed25519", folder() / "attachments" / kId / "key.txt");
  meta.name = "key.txt";
  EXPECT_FALSE(attachments::attachment_file_path(folder(), meta));
}

}  // namespace
}  // namespace ramifex::store
