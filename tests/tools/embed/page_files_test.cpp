/*
 * Checks how a built page is read from a folder, which references in its document and stylesheet
 * lead to no file of the page, and which hashes its scripts get. The tests write a small page into
 * a fresh folder, read it with read_page and hand the files to unresolved_references or
 * script_hashes.
 */
#include "tools/embed/page_files.hpp"

#include <gtest/gtest.h>

#include "tests/support/temp_dir.hpp"

namespace ramifex::embed {
namespace {

using testing::TempDir;
using testing::write_file;

constexpr std::string_view kDocument =
    "<!doctype html><html><head>"
    "<script>document.documentElement.dataset.x = 1</script>"
    "<script type=\"module\" crossorigin src=\"/assets/index-A1.js\"></script>"
    "<link rel=\"stylesheet\" crossorigin href=\"/assets/index-B2.css\">"
    "</head><body><div id=\"root\"></div><a href=\"#top\">top</a></body></html>";

// Only the stylesheet varies, so a test that passes an empty one has references from the document
// alone.
void write_page(const TempDir& dir, std::string_view css) {
  write_file(dir / "index.html", kDocument);
  write_file(dir / "assets/index-A1.js", "export {};");
  write_file(dir / "assets/index-B2.css", css);
  write_file(dir / "assets/font-C3.woff2", "wOF2");
}

TEST(PageFiles, ReadsEveryFileSortedWithKeysAndMediaTypes) {
  TempDir dir;
  write_page(dir, "body{}");
  auto files = read_page(dir.path());
  ASSERT_TRUE(files) << files.error();
  // write_page writes index.html first, so the sorted order is read_page's own work: "/assets/..."
  // comes before "/index.html".
  std::vector<std::pair<std::string, std::string>> seen;
  for (const auto& f : *files) seen.emplace_back(f.key, f.media_type);
  EXPECT_EQ(seen, (std::vector<std::pair<std::string, std::string>>{{"/assets/font-C3.woff2", "font/woff2"},
                                                                    {"/assets/index-A1.js", "text/javascript"},
                                                                    {"/assets/index-B2.css", "text/css"},
                                                                    {"/index.html", "text/html"}}));
}

TEST(PageFiles, APageWithoutItsDocumentFails) {
  TempDir dir;
  write_file(dir / "assets/index.js", "");
  // Two ways to fail: a folder without index.html, and one that doesn't exist.
  EXPECT_FALSE(read_page(dir.path()));
  EXPECT_FALSE(read_page(dir / "missing"));
}

TEST(PageFiles, EveryReferenceMustResolveToAFileOfThePage) {
  struct Case {
    std::string css;
    std::vector<std::string> unresolved;
  };
  // Relative paths start from the stylesheet's own folder, /assets, and a query or fragment is
  // ignored; data: needs no file. Remote addresses and paths that climb above the root are
  // reported as written, after the key of the file that holds them.
  const Case cases[] = {
      {"@font-face{src:url(/assets/font-C3.woff2) format('woff2')}", {}},
      {"@font-face{src:url(./font-C3.woff2)}", {}},
      {"@font-face{src:url('font-C3.woff2?#iefix')}", {}},
      {"a{background:url(\"data:image/png;base64,AAAA\")}", {}},
      {"a{background:url(/assets/gone.png)}", {"/assets/index-B2.css: /assets/gone.png"}},
      {"a{background:url(https://example.com/x.png)}", {"/assets/index-B2.css: https://example.com/x.png"}},
      {"a{background:url(../../outside.png)}", {"/assets/index-B2.css: ../../outside.png"}},
  };
  for (const auto& c : cases) {
    TempDir dir;
    write_page(dir, c.css);
    auto files = read_page(dir.path());
    ASSERT_TRUE(files);
    EXPECT_EQ(unresolved_references(*files), c.unresolved) << c.css;
  }
}

TEST(PageFiles, AMissingScriptOfTheDocumentIsUnresolved) {
  TempDir dir;
  write_page(dir, "");
  std::filesystem::remove(dir / "assets/index-A1.js");
  auto files = read_page(dir.path());
  ASSERT_TRUE(files);
  EXPECT_EQ(unresolved_references(*files), std::vector<std::string>{"/index.html: /assets/index-A1.js"});
  // A hash needs the script's bytes, so a missing file is an error rather than a shorter list.
  EXPECT_FALSE(script_hashes(*files));
}

TEST(PageFiles, ScriptHashesCoverTheInlineAndTheModuleScriptInOrder) {
  TempDir dir;
  write_page(dir, "");
  auto files = read_page(dir.path());
  ASSERT_TRUE(files);
  auto hashes = script_hashes(*files);
  ASSERT_TRUE(hashes) << hashes.error();
  // sha256 of "document.documentElement.dataset.x = 1" and of "export {};", base64.
  EXPECT_EQ(*hashes, (std::vector<std::string>{"'sha256-0qfvWQ+NWzj0G78QbmutQIGLpsS77mz9mz8HkKhAZlg='",
                                               "'sha256-LinNmph1XEaJb3otVlJNstbZaySONttG3hTDC/R8jQU='"}));
  // 53 is two quotes, the 7 characters of sha256- and 44 of base64 for 32 bytes.
  for (const auto& hash : *hashes) EXPECT_EQ(hash.size(), 53u);
}

}  // namespace
}  // namespace ramifex::embed
