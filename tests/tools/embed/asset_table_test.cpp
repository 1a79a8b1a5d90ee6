/*
 * Checks the C++ source that asset_table_source generates by reading it as text: each file's
 * literal is turned back into bytes, decompressed and compared with the input, and table entries
 * are searched for as exact strings.
 */
#include "tools/embed/asset_table.hpp"

#include <regex>

#include <brotli/decode.h>
#include <gtest/gtest.h>

namespace ramifex::embed {
namespace {

// The bytes of one generated literal, its "\xNN" escapes turned back into bytes.
std::string literal_bytes(const std::string& source, const std::string& name) {
  auto start = source.find("constexpr char " + name + "[] =");
  auto end = source.find(";\n", start);
  std::string bytes;
  static const std::regex escape(R"(\\x([0-9a-f]{2}))");
  // The body may hold several adjacent literals. Only escapes are collected, so a byte written
  // plainly would be lost and the decoding would fail.
  std::string body = source.substr(start, end - start);
  for (std::sregex_iterator it(body.begin(), body.end(), escape), e; it != e; ++it) {
    bytes += static_cast<char>(std::stoi((*it)[1].str(), nullptr, 16));
  }
  return bytes;
}

TEST(AssetTable, EachFileIsABrotliStreamOfItsBytesWithKeySizeAndType) {
  std::vector<PageFile> files{{"/assets/a b.js", std::string(3000, 'x') + "\x01\xff", "text/javascript"},
                              {"/index.html", "<!doctype html>", "text/html"}};
  auto source = asset_table_source(files, {"'sha256-abc+/='"});
  ASSERT_TRUE(source) << source.error();
  for (std::size_t i = 0; i < files.size(); ++i) {
    std::string compressed = literal_bytes(*source, "kAsset" + std::to_string(i));
    std::string decoded(files[i].bytes.size(), '\0');
    // Goes in as the room in `decoded` and comes out as the number of bytes written.
    std::size_t size = decoded.size();
    ASSERT_EQ(BrotliDecoderDecompress(compressed.size(), reinterpret_cast<const std::uint8_t*>(compressed.data()),
                                      &size, reinterpret_cast<std::uint8_t*>(decoded.data())),
              BROTLI_DECODER_RESULT_SUCCESS);
    EXPECT_EQ(decoded, files[i].bytes);
  }
  EXPECT_LT(literal_bytes(*source, "kAsset0").size(), 100u);  // a run of one byte compresses well
  // 3002 is the 3000 x's plus two bytes; the - 1 leaves out the literal's closing null.
  EXPECT_NE(source->find(R"({"/assets/a b.js", {kAsset0, sizeof kAsset0 - 1}, 3002, "text/javascript"})"),
            std::string::npos);
  EXPECT_NE(source->find(R"({"/index.html", {kAsset1, sizeof kAsset1 - 1}, 15, "text/html"})"), std::string::npos);
  // The literal is closed after each \x27 because a hex escape would swallow any hex digits after
  // it.
  EXPECT_NE(source->find(R"("\x27" "sha256-abc+/=\x27" "")"), std::string::npos);
}

}  // namespace
}  // namespace ramifex::embed
