/*
 * Checks the round trip of attachments.json: the exact text that is saved, the forms the reader
 * accepts, and what happens to a file it rejects. Two helpers build the same entry, one as a value
 * and one as JSON, and load returns the list together with the standard error output. Reading is
 * all or nothing: one bad entry gives an empty list and one line of explanation, while a missing
 * file or one that is not UTF-8 gives an empty list and no line. Saving over an index that does
 * not read first keeps the old file under another name.
 */
#include "core/store/attachments_index.hpp"

#include <filesystem>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "tests/support/temp_dir.hpp"

namespace ramifex::store {
namespace {

namespace fs = std::filesystem;
using ramifex::testing::read_file;
using ramifex::testing::TempDir;
using ramifex::testing::write_file;

model::AttachmentMeta entry(std::string id, model::TextStatus text = model::TextStatus::ok()) {
  // The instant 1772357400 is 2026-03-01T09:30:00Z, the addedAt of entry_json, so both helpers
  // describe the same entry.
  return model::AttachmentMeta{std::move(id), "report.pdf", attachments::AttachmentKind::Pdf,
                               "application/pdf", 1234, std::move(text), 56,
                               text::Instant{1772357400, 0}};
}

std::string entry_json(std::string_view id, std::string_view text_json) {
  // Doubled braces are fmt's way to write single ones. text_json goes in as it stands, so a case
  // can place any JSON there. With "[" in front and the id "a-1", it starts at column 96, and the
  // expected columns further down rest on that: changing a value here shifts them.
  return fmt::format(
      R"({{"id":"{}","name":"report.pdf","kind":"pdf","mediaType":"application/pdf","size":1234,)"
      R"("text":{},"textChars":56,"addedAt":"2026-03-01T09:30:00Z"}})",
      id, text_json);
}

// Loads the index, returning what went to standard error too.
std::pair<std::vector<model::AttachmentMeta>, std::string> load(const fs::path& canvas) {
  ::testing::internal::CaptureStderr();
  // Loaded between the two capture calls, so the returned text is the output of this load alone. A
  // caller must not have a capture of its own open, because gtest allows one at a time.
  auto list = load_attachment_index(canvas);
  return {std::move(list), ::testing::internal::GetCapturedStderr()};
}

TEST(AttachmentsIndex, WritesEntriesInIdOrderAndKeepsTheOrderInMemory) {
  TempDir dir;
  model::Canvas canvas;
  canvas.path = dir.path();
  EXPECT_EQ(attachments_index_file_text({}), "[]\n");
  // Given against id order, so the file has to be sorted while the canvas's own list stays as it
  // is.
  canvas.attachments = {entry("a-2222222222222222", model::TextStatus::failed("took too long")),
                        entry("a-1111111111111111")};
  ASSERT_TRUE(save_attachments_index(canvas));
  EXPECT_EQ(canvas.attachments[0].id, "a-2222222222222222");
  const std::string text = read_file(dir / "attachments.json");
  EXPECT_EQ(text,
            "[\n"
            "  {\n"
            "    \"id\": \"a-1111111111111111\",\n"
            "    \"name\": \"report.pdf\",\n"
            "    \"kind\": \"pdf\",\n"
            "    \"mediaType\": \"application/pdf\",\n"
            "    \"size\": 1234,\n"
            "    \"text\": {\n"
            "      \"status\": \"ok\"\n"
            "    },\n"
            "    \"textChars\": 56,\n"
            "    \"addedAt\": \"2026-03-01T09:30:00Z\"\n"
            "  },\n"
            "  {\n"
            "    \"id\": \"a-2222222222222222\",\n"
            "    \"name\": \"report.pdf\",\n"
            "    \"kind\": \"pdf\",\n"
            "    \"mediaType\": \"application/pdf\",\n"
            "    \"size\": 1234,\n"
            "    \"text\": {\n"
            "      \"status\": \"failed\",\n"
            "      \"reason\": \"took too long\"\n"
            "    },\n"
            "    \"textChars\": 56,\n"
            "    \"addedAt\": \"2026-03-01T09:30:00Z\"\n"
            "  }\n"
            "]\n");
  auto [read, err] = load(dir.path());
  // Reading keeps the order of the file, so the entries come back swapped compared with the list
  // in memory.
  EXPECT_EQ(read, (std::vector{canvas.attachments[1], canvas.attachments[0]}));
  EXPECT_EQ(err, "");
}

TEST(AttachmentsIndex, EqualIdsKeepTheirOrder) {
  model::AttachmentMeta first = entry("a-1111111111111111");
  model::AttachmentMeta second = entry("a-1111111111111111");
  second.name = "second.pdf";
  // The two equal ids differ only in their file names, which show whether the sort is stable. Ids
  // compare as text, so the long "a-1111111111111111" comes before the short "a-2".
  const std::string text = attachments_index_file_text({entry("a-2"), first, second});
  EXPECT_LT(text.find("report.pdf"), text.find("second.pdf"));
  EXPECT_LT(text.find("a-1111111111111111"), text.find("\"a-2\""));
}

TEST(AttachmentsIndex, ReadsTheAcceptedForms) {
  TempDir dir;
  // Five forms of entry: a needless reason beside "ok"; fields in another order with an unknown
  // one; the status as an array with its reason; the same without a reason; and a whole entry as
  // an array in field order, its kind written as a map with a null value.
  write_file(dir / "attachments.json",
             "[" + entry_json("a-1", R"({"status":"ok","reason":"x"})") + "," +
                 entry_json("a-2", R"({"reason":"r","status":"failed","extra":1})") + "," +
                 entry_json("a-3", R"(["failed","r3"])") + "," + entry_json("a-4", R"(["empty"])") +
                 R"(,["a-5","n.png",{"image":null},"image/png",1,{"status":"ok"},0,"2026-03-01T11:30:00+02:00"])" +
                 "]");
  auto [list, err] = load(dir.path());
  EXPECT_EQ(err, "");
  ASSERT_EQ(list.size(), 5u);
  EXPECT_EQ(list[0].text, model::TextStatus::ok());
  EXPECT_EQ(list[1].text, model::TextStatus::failed("r"));
  EXPECT_EQ(list[2].text, model::TextStatus::failed("r3"));
  EXPECT_EQ(list[3].text, model::TextStatus::empty());
  EXPECT_EQ(list[4].kind, attachments::AttachmentKind::Image);
  // 11:30 at +02:00 is 09:30 UTC, so the offset is applied and not dropped.
  EXPECT_EQ(list[4].added_at, (text::Instant{1772357400, 0}));
}

TEST(AttachmentsIndex, OneBadEntrySpoilsTheFileWithOneLineOnStandardError) {
  const std::string prefix = "attachments.json is not valid, ignoring it: ";
  struct Case {
    std::string text;
    std::string reader_text;
  };
  // Columns count from 1 and point at the last character read when the fault was noticed. The text
  // value starts at column 96, so {"status":"failed"} with its 19 characters ends at 114, where
  // the missing reason shows. For "Ok" the fault is known at the end of the string, column 109,
  // before the closing brace. A wrong type for the whole file is found before anything is
  // consumed, hence column 0.
  const std::vector<Case> cases = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"{}", "invalid type: map, expected a sequence at line 1 column 0"},
      {"[" + entry_json("a-1", R"({"status":"ok"})") + ",5]",
       "invalid type: integer `5`, expected struct AttachmentMeta at line 1 column 161"},
      {"[" + entry_json("a-1", R"({"status":"failed"})") + "]",
       "missing field `reason` at line 1 column 114"},
      {"[" + entry_json("a-1", R"({"status":"Ok"})") + "]",
       "unknown variant `Ok`, expected one of `ok`, `empty`, `failed` at line 1 column 109"},
      {"[" + entry_json("a-1", R"({"status":"ok","status":"ok"})") + "]",
       "duplicate field `status` at line 1 column 118"},
      {"[" + entry_json("a-1", R"({"reason":"x"})") + "]",
       "missing field `status` at line 1 column 109"},
      {"[" + entry_json("a-1", "5") + "]",
       "invalid type: integer `5`, expected internally tagged enum TextStatus at line 1 column 96"},
      {"[" + entry_json("a-1", R"(["failed"])") + "]",
       "invalid length 0, expected struct variant TextStatus::Failed with 1 element at line 1 column 105"},
      {R"([["a-1","n.pdf","pdf"]])",
       "invalid length 3, expected struct AttachmentMeta with 8 elements at line 1 column 22"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    TempDir dir;
    write_file(dir / "attachments.json", c.text);
    auto [list, err] = load(dir.path());
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(err, prefix + c.reader_text + "\n");
  }
}

TEST(AttachmentsIndex, ValueFaultsAlsoSpoilTheFile) {
  for (std::string bad : {
           R"("kind":"PDF")", R"("size":-1)", R"("size":1.5)", R"("textChars":"3")",
           R"("addedAt":5)", R"("addedAt":"yesterday")", R"("id":null)"}) {
    SCOPED_TRACE(bad);
    TempDir dir;
    std::string text = entry_json("a-1", R"({"status":"ok"})");
    // The key with its quotes and colon, such as "size": for the case "size":-1.
    const std::string key = bad.substr(0, bad.find(':') + 1);
    const std::size_t at = text.find(key);
    // The old value ends at the first comma or closing brace after the key's colon, so "size":1234
    // becomes "size":-1. This works because none of the replaced values contains either character.
    const std::size_t end = text.find_first_of(",}", text.find(':', at) + 1);
    text.replace(at, end - at, bad);
    write_file(dir / "attachments.json", "[" + text + "]");
    auto [list, err] = load(dir.path());
    EXPECT_TRUE(list.empty());
    EXPECT_TRUE(err.starts_with("attachments.json is not valid, ignoring it: ")) << err;
  }
}

TEST(AttachmentsIndex, AMissingOrUnreadableFileIsSilentlyEmpty) {
  TempDir dir;
  auto [list, err] = load(dir.path());
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(err, "");
  // The byte 0xff cannot occur in UTF-8. Such a file counts as unreadable, not as invalid JSON,
  // and so gives no line.
  write_file(dir / "attachments.json", "[\"\xff\"]");
  std::tie(list, err) = load(dir.path());
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(err, "");
}

TEST(AttachmentsIndex, AnIndexThatDoesNotReadIsKeptBeforeItIsReplaced) {
  TempDir dir;
  // Valid JSON, but a failed status without a reason does not read as an entry.
  const std::string broken = "[" + entry_json("a-1", R"({"status":"failed"})") + "]";
  write_file(dir / "attachments.json", broken);
  model::Canvas canvas;
  canvas.path = dir.path();
  canvas.attachments = {entry("a-3333333333333333")};

  ::testing::internal::CaptureStderr();
  // This capture has to end before load is called below, as load starts its own.
  ASSERT_TRUE(save_attachments_index(canvas));
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "attachments.json could not be read; kept it as attachments.json.bad\n");
  EXPECT_EQ(read_file(dir / "attachments.json.bad"), broken);
  EXPECT_EQ(load(dir.path()).first, canvas.attachments);

  // A sound index is simply replaced.
  fs::remove(dir / "attachments.json.bad");
  // The index on disk is now the one saved above, which reads, so no copy is kept.
  ASSERT_TRUE(save_attachments_index(canvas));
  EXPECT_FALSE(fs::exists(dir / "attachments.json.bad"));
}

}  // namespace
}  // namespace ramifex::store
