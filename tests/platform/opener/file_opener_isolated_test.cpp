// The desktop file opener on a desktop of the test's own: XDG folders in a temporary folder whose
// "mimeapps.list" names handlers that record their arguments, and a private session bus on
// which a fake file manager may answer ShowItems. Alone in its process because GIO reads the
// environment once.
#include "platform/opener/file_opener.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include <fmt/format.h>
#include <gio/gio.h>

#include "tests/support/eventually.hpp"
#include "tests/support/fake_file_manager.hpp"
#include "tests/support/temp_dir.hpp"

namespace ramifex::opener {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::write_file;

// Handlers for plain text, HTML and folders, each writing "{argument count}\n{argument}\n…"
// to its own log once it ran.
class DesktopFileOpenerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    root_ = new testing::TempDir();
    const fs::path root = root_->path();
    // The two _DIRS variables point at folders that stay empty, so handlers installed on the
    // machine cannot be picked instead of the test's own.
    for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_DATA_DIRS", "XDG_CONFIG_DIRS"}) {
      const fs::path dir = root / name;
      fs::create_directories(dir);
      setenv(name, dir.c_str(), 1);
    }
    // The first argument is the log path, and shift drops it so that the count covers only what
    // the opener passed. The text goes to a ".part" file that is then renamed, so a log that
    // exists is already complete; recorded() relies on this because it waits only for existence.
    const fs::path script = root / "record.sh";
    write_file(script, "#!/bin/sh\nlog=$1\nshift\n{ printf '%s\\n' \"$#\"; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } "
                       "> \"$log.part\" && mv \"$log.part\" \"$log\"\n");
    fs::permissions(script, fs::perms::owner_all);
    std::string defaults = "[Default Applications]\n";
    for (const auto& [handler, type] : {std::pair{"text", "text/plain"}, {"html", "text/html"},
                                        {"folder", kFolderMediaType.data()}}) {
      const std::string desktop = fmt::format("ramifex-test-{}.desktop", handler);
      write_file(root / "XDG_DATA_HOME" / "applications" / desktop,
                 fmt::format("[Desktop Entry]\nType=Application\nName={0} handler\nExec={1} {2} %f\nMimeType={3};\n",
                             handler, script.string(), log(handler).string(), type));
      defaults += fmt::format("{}={}\n", type, desktop);
    }
    write_file(root / "XDG_CONFIG_HOME" / "mimeapps.list", defaults);
    // Starting the test bus points the session bus address of this process at it, so this has to
    // happen before a test makes the opener or the fake file manager use the bus.
    bus_ = g_test_dbus_new(G_TEST_DBUS_NONE);
    g_test_dbus_up(bus_);
  }

  static void TearDownTestSuite() {
    g_test_dbus_stop(bus_);
    g_object_unref(bus_);
    delete root_;
  }

  // Log names are the same for every test, so a leftover log would satisfy recorded() at once and
  // break the checks that a handler did not run.
  void SetUp() override {
    for (const char* handler : {"text", "html", "folder"}) fs::remove(log(handler));
  }

  static fs::path log(std::string_view handler) { return root_->path() / fmt::format("{}.log", handler); }

  // The arguments a handler was started with, once it has run.
  static std::string recorded(std::string_view handler) {
    // The handler is a separate process that may finish after the opener has returned, hence the
    // wait. On a timeout the result is "", so the caller's comparison fails as well.
    EXPECT_TRUE(testing::eventually([&] { return fs::exists(log(handler)); }, std::chrono::seconds(20))) << handler;
    return fs::exists(log(handler)) ? read_file(log(handler)) : "";
  }

  static fs::path file(const std::string& relative, std::string_view content) {
    const fs::path path = root_->path() / "files" / relative;
    write_file(path, content);
    return path;
  }

  DesktopFileOpener opener;
  static inline testing::TempDir* root_ = nullptr;
  static inline GTestDBus* bus_ = nullptr;
};

TEST_F(DesktopFileOpenerTest, TheGivenTypeChoosesTheApplicationNotTheContent) {
  // The .txt file holds HTML, so choosing by content would start the html handler and leave its
  // log behind.
  const fs::path page = file("page.txt", "<!doctype html><html><script>alert(1)</script></html>");
  ASSERT_TRUE(opener.open_file(page, "text/plain"));
  EXPECT_EQ(recorded("text"), fmt::format("1\n{}\n", page.string()));
  EXPECT_FALSE(fs::exists(log("html")));
}

TEST_F(DesktopFileOpenerTest, AFolderNameThatIsNotUtf8StillNamesTheFile) {
  // The byte e9 followed by a blank is not valid UTF-8, and the blank, quotes and dollar sign
  // would split or change the path if a shell read it unquoted. The logged count of 1 shows that
  // it arrived as one argument, byte for byte.
  const fs::path notes = file("caf\xe9 \"q\" $x/notes.txt", "text");
  ASSERT_TRUE(opener.open_file(notes, "text/plain"));
  EXPECT_EQ(recorded("text"), fmt::format("1\n{}\n", notes.string()));
}

TEST_F(DesktopFileOpenerTest, ATypeWithoutApplicationIsAFailure) {
  const fs::path data = file("data.bin", "x");
  EXPECT_FALSE(opener.open_file(data, "application/x-ramifex-nothing-opens-this"));
}

TEST_F(DesktopFileOpenerTest, TheFileManagerShowsTheOneFile) {
  testing::FakeFileManager manager;
  ASSERT_TRUE(manager.owned());
  const fs::path notes = file("shown/notes.txt", "text");
  ASSERT_TRUE(opener.reveal_file(notes));
  gchar* uri = g_filename_to_uri(notes.c_str(), nullptr, nullptr);
  // Exactly one call is expected, carrying one URI and an empty startup id.
  EXPECT_EQ(manager.calls(), (std::vector<std::vector<std::string>>{{"ShowItems", uri, ""}}));
  g_free(uri);
  EXPECT_FALSE(fs::exists(log("folder")));
}

TEST_F(DesktopFileOpenerTest, WithoutAFileManagerTheFolderOpens) {
  const fs::path notes = file("plain/notes.txt", "text");
  ASSERT_TRUE(opener.reveal_file(notes));
  EXPECT_EQ(recorded("folder"), fmt::format("1\n{}\n", notes.parent_path().string()));
}

}  // namespace
}  // namespace ramifex::opener
