/*
 * Pins the JSON form of the shelf in both directions: the exact text shelf_file_text writes, and
 * what load_shelf makes of a file. The tests that touch the disk work in a temporary folder, and
 * the round trip goes through save_shelf on a canvas, then load_shelf on shelf.json under
 * canvas.path. Loading answers in two places that are checked together: the returned optional, and
 * the problem list the caller passes in.
 */
#include "core/store/shelf_file.hpp"

#include <gtest/gtest.h>

#include "tests/support/temp_dir.hpp"

namespace ramifex::store {
namespace {

using ramifex::testing::read_file;
using ramifex::testing::TempDir;
using ramifex::testing::write_file;

text::Instant at(std::int64_t seconds, std::uint32_t nanos = 0) { return {seconds, nanos}; }

// Has a source but no file, while file_item has a file but no source, so the pair covers leaving
// out either optional key. The quotes and the line feed need escaping, and 250'000'000 nanoseconds
// come out as .250.
model::ShelfItem block_item() {
  return model::ShelfItem{"s_aaaaaaaaaaaa", model::ShelfKind::Block,
                          model::Anchor{"t_aaaaaaaaaaaa", "b_aaaaaaaaaaaa"}, std::nullopt,
                          "a \"quoted\" passage\n", at(1772357400, 250'000'000)};
}

model::ShelfItem file_item() {
  return model::ShelfItem{"s_bbbbbbbbbbbb", model::ShelfKind::File, std::nullopt,
                          "a-ba7816bf8f01cfea", "", at(1772357400)};
}

TEST(ShelfFile, WritesEachItemsKeysInOrderAndLeavesOutWhatIsAbsent) {
  EXPECT_EQ(shelf_file_text({}), "[]\n");
  EXPECT_EQ(shelf_file_text({block_item(), file_item()}),
            "[\n"
            "  {\n"
            "    \"id\": \"s_aaaaaaaaaaaa\",\n"
            "    \"kind\": \"block\",\n"
            "    \"source\": {\n"
            "      \"threadId\": \"t_aaaaaaaaaaaa\",\n"
            "      \"blockId\": \"b_aaaaaaaaaaaa\"\n"
            "    },\n"
            "    \"md\": \"a \\\"quoted\\\" passage\\n\",\n"
            "    \"createdAt\": \"2026-03-01T09:30:00.250Z\"\n"
            "  },\n"
            "  {\n"
            "    \"id\": \"s_bbbbbbbbbbbb\",\n"
            "    \"kind\": \"file\",\n"
            "    \"file\": \"a-ba7816bf8f01cfea\",\n"
            "    \"md\": \"\",\n"
            "    \"createdAt\": \"2026-03-01T09:30:00Z\"\n"
            "  }\n"
            "]\n");
}

TEST(ShelfFile, SaveAndLoadKeepTheItemsAndTheirOrder) {
  TempDir dir;
  model::Canvas canvas;
  canvas.path = dir.path();
  canvas.shelf = {file_item(), block_item()};
  ASSERT_TRUE(save_shelf(canvas));
  std::vector<model::Problem> problems;
  EXPECT_EQ(load_shelf(dir / "shelf.json", problems), canvas.shelf);
  EXPECT_TRUE(problems.empty());
}

TEST(ShelfFile, LenientItemsReadAndAreWrittenInTheFullForm) {
  TempDir dir;
  // The first item has no kind and reads as Block; its null source counts as absent, its unknown
  // key is skipped, and 11:30 at +02:00 is held as 09:30 UTC. The second gives the six fields by
  // position in an array, and the third gives its kind as a map with a null value.
  write_file(dir / "shelf.json",
             R"([{"id":"s_x","md":"m","createdAt":"2026-03-01T11:30:00+02:00","source":null,"extra":[1]},)"
             R"(["s_y","file",null,"a-1","","2026-03-01T09:30:00Z"],)"
             R"({"id":"s_z","kind":{"file":null},"md":"","createdAt":"2026-03-01T09:30:00Z"}])");
  std::vector<model::Problem> problems;
  auto shelf = load_shelf(dir / "shelf.json", problems);
  ASSERT_TRUE(shelf.has_value()) << (problems.empty() ? "" : problems[0].message);
  ASSERT_EQ(shelf->size(), 3u);
  EXPECT_EQ((*shelf)[0], (model::ShelfItem{"s_x", model::ShelfKind::Block, std::nullopt,
                                           std::nullopt, "m", at(1772357400)}));
  EXPECT_EQ((*shelf)[1].file, "a-1");
  EXPECT_EQ((*shelf)[2].kind, model::ShelfKind::File);
  EXPECT_EQ(shelf_file_text({(*shelf)[0]}),
            "[\n  {\n    \"id\": \"s_x\",\n    \"kind\": \"block\",\n    \"md\": \"m\",\n"
            "    \"createdAt\": \"2026-03-01T09:30:00Z\"\n  }\n]\n");
}

TEST(ShelfFile, EveryFaultIsOneProblemAndNoItems) {
  struct Case {
    std::optional<std::string> bytes;  // none: no file
    std::string message;
  };
  // Columns count from 1 up to where reading stopped: the unknown variant is reported at 27, the
  // closing quote of "Block", and the short array at 16, its own closing bracket. Empty text and a
  // wrong top-level type report column 0.
  const std::vector<Case> cases = {
      {std::nullopt, "file is missing"},
      {"", "invalid JSON: EOF while parsing a value at line 1 column 0"},
      {"{}", "invalid JSON: invalid type: map, expected a sequence at line 1 column 0"},
      {R"([{"id":"s_x","kind":"Block","md":"","createdAt":"2026-03-01T09:30:00Z"}])",
       "invalid JSON: unknown variant `Block`, expected `block` or `file` at line 1 column 27"},
      {R"([{"id":"s_x","md":""}])", "invalid JSON: missing field `createdAt` at line 1 column 21"},
      {R"([["s_x","block"]])",
       "invalid JSON: invalid length 2, expected struct ShelfItem with 6 elements at line 1 column 16"},
      {"[\"\xff\"]", "cannot read: stream did not contain valid UTF-8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    TempDir dir;
    if (c.bytes) write_file(dir / "shelf.json", *c.bytes);
    std::vector<model::Problem> problems;
    EXPECT_FALSE(load_shelf(dir / "shelf.json", problems));
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0].file, "shelf.json");
    EXPECT_EQ(problems[0].message, c.message);
  }
}

}  // namespace
}  // namespace ramifex::store
