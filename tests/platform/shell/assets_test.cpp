/*
 * Checks that a table of brotli-compressed entries gives back, for an exact key, the decompressed
 * file and its media type, and nothing for any other key or for a damaged stream. The fixture
 * compresses short texts as it is built and lists them in one table, which the tests only read.
 */
#include "platform/shell/assets.hpp"

#include <array>
#include <cstdint>

#include <brotli/encode.h>
#include <gtest/gtest.h>

namespace ramifex::shell {
namespace {

std::string brotli(std::string_view text) {
  // The encoder writes into memory of the caller, so the buffer starts at the worst-case size. The
  // size variable goes in as that capacity and comes out as the compressed length.
  std::string out(BrotliEncoderMaxCompressedSize(text.size()), '\0');
  std::size_t size = out.size();
  EXPECT_TRUE(BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, text.size(),
                                    reinterpret_cast<const std::uint8_t*>(text.data()), &size,
                                    reinterpret_cast<std::uint8_t*>(out.data())));
  out.resize(size);
  return out;
}

class AssetTableTest : public ::testing::Test {
 protected:
  // Members initialize in declaration order: entries_ reads these strings and table_ reads
  // entries_, so neither may move up.
  const std::string index_ = brotli("<!doctype html>");
  const std::string script_ = brotli("export {};");
  const std::string empty_ = brotli("");
  // Each number is the length of the decompressed text, such as 10 for the script. Keys stand in
  // ascending order.
  const std::array<AssetEntry, 4> entries_{{
      {"/assets/empty.txt", empty_, 0, "text/plain"},
      {"/assets/index.js", script_, 10, "text/javascript"},
      {"/assets/truncated.js", std::string_view(script_).substr(0, script_.size() - 1), 10, "text/javascript"},
      {"/index.html", index_, 15, "text/html"},
  }};
  const AssetTable table_{entries_, {}};
};

TEST_F(AssetTableTest, AKnownKeyGivesItsDecompressedFileAndMediaType) {
  auto index = read_asset(table_, "/index.html");
  ASSERT_TRUE(index);
  EXPECT_EQ(index->bytes, "<!doctype html>");
  EXPECT_EQ(index->media_type, "text/html");
  auto script = read_asset(table_, "/assets/index.js");
  ASSERT_TRUE(script);
  EXPECT_EQ(script->bytes, "export {};");
  // An empty file is still found; only its bytes are empty.
  auto empty = read_asset(table_, "/assets/empty.txt");
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->bytes, "");
}

TEST_F(AssetTableTest, UnknownKeysGiveNothing) {
  for (std::string_view key : {"", "/", "index.html", "/index.htm", "/INDEX.HTML", "/assets/", "/zzz"}) {
    EXPECT_FALSE(read_asset(table_, key)) << key;
  }
}

TEST_F(AssetTableTest, AStreamThatDoesNotDecodeToItsSizeGivesNothing) {
  EXPECT_FALSE(read_asset(table_, "/assets/truncated.js"));
}

}  // namespace
}  // namespace ramifex::shell
