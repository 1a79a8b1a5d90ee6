/*
 * Checks the operations the shell itself carries out for the page. The decoders turn the page's
 * JSON arguments into typed options or an error, and are tested directly with good, absent and
 * malformed input. run_page_operation is tested from outside: it gets a name, arguments and a
 * context that grants some operations, and its answer is read back as JSON from the queue the
 * Reply was made with.
 */
#include "platform/shell/page_operations.hpp"

#include <gtest/gtest.h>

namespace ramifex::shell {
namespace {

TEST(PageOperations, TheOpenDialogTakesThePagesOptions) {
  auto options = decode_open_dialog({{"directory", false},
                                     {"title", "Open canvas"},
                                     {"defaultPath", "/home/u/Canvases"},
                                     {"filters", {{{"name", "Ramifex canvas"}, {"extensions", {"ramifex", "json"}}}}},
                                     {"canCreateDirectories", true}});
  ASSERT_TRUE(options);
  EXPECT_FALSE(options->directory);
  EXPECT_EQ(options->title, "Open canvas");
  EXPECT_EQ(options->start_folder, "/home/u/Canvases");
  ASSERT_EQ(options->filters.size(), 1u);
  EXPECT_EQ(options->filters[0].name, "Ramifex canvas");
  EXPECT_EQ(options->filters[0].extensions, (std::vector<std::string>{"ramifex", "json"}));
  EXPECT_TRUE(options->can_create_folders);
}

TEST(PageOperations, AbsentAndNullOptionsMeanTheDefaults) {
  // Arguments that are null as a whole, an empty object and options that are each null must all
  // decode alike, so the page may leave out or null whatever it does not set.
  for (const auto& args : {nlohmann::json::object(), nlohmann::json(nullptr),
                           nlohmann::json({{"directory", nullptr}, {"defaultPath", nullptr}, {"filters", nullptr}})}) {
    auto options = decode_open_dialog(args);
    ASSERT_TRUE(options) << args;
    EXPECT_FALSE(options->directory);
    EXPECT_FALSE(options->start_folder);
    EXPECT_TRUE(options->filters.empty());
  }
}

// One bad option refuses the whole call rather than falling back to a default. A filter needs its
// extensions, each of them a string, and an array is not taken for an empty set of options,
// although null is.
TEST(PageOperations, OpenDialogOptionsOfTheWrongShapeAreRefused) {
  const nlohmann::json cases[] = {
      {{"directory", "yes"}},
      {{"title", 3}},
      {{"defaultPath", {"/a"}}},
      {{"filters", "ramifex"}},
      {{"filters", {{{"name", "x"}}}}},
      {{"filters", {{{"name", "x"}, {"extensions", {1}}}}}},
      nlohmann::json::array(),
  };
  for (const auto& args : cases) EXPECT_FALSE(decode_open_dialog(args)) << args;
}

TEST(PageOperations, TheWindowThemeIsLightDarkOrTheSystems) {
  using Theme = std::expected<std::optional<bool>, std::string>;
  EXPECT_EQ(decode_theme({{"theme", "dark"}}), Theme(true));
  EXPECT_EQ(decode_theme({{"theme", "light"}}), Theme(false));
  EXPECT_EQ(decode_theme({{"theme", nullptr}}), Theme(std::nullopt));
  EXPECT_EQ(decode_theme(nlohmann::json::object()), Theme(std::nullopt));
  // Names match by exact case, and true is refused even though the decoded value is a bool.
  for (const auto& args : {nlohmann::json({{"theme", "Dark"}}), nlohmann::json({{"theme", "auto"}}),
                           nlohmann::json({{"theme", true}})}) {
    EXPECT_EQ(decode_theme(args), std::unexpected(std::string("Invalid arguments for shell:set_theme"))) << args;
  }
}

TEST(PageOperations, TheMirroredPlaceIsTheDraftsAndTheOpenCommentEditor) {
  const nlohmann::json anchor = {{"threadId", "t1"}, {"blockId", "b1"}};
  EXPECT_EQ(decode_mirrored_place({{"drafts", {{"composer:t1", "Half a thought"}}}, {"commenting", anchor}}),
            (nlohmann::json{{"drafts", {{"composer:t1", "Half a thought"}}}, {"commenting", anchor}}));
  // An absent comment editor comes out as an explicit null, so the decoded place has both keys
  // whatever the page sent.
  EXPECT_EQ(decode_mirrored_place({{"drafts", nlohmann::json::object()}}),
            (nlohmann::json{{"drafts", nlohmann::json::object()}, {"commenting", nullptr}}));
  // Drafts are required and must be an object of strings, while the anchor may be absent but not
  // partial: it needs both ids, each a string.
  const nlohmann::json refused[] = {
      nullptr,
      nlohmann::json::object(),
      {{"drafts", {{"composer:t1", 3}}}},
      {{"drafts", nlohmann::json::array()}},
      {{"drafts", nlohmann::json::object()}, {"commenting", {{"threadId", "t1"}}}},
      {{"drafts", nlohmann::json::object()}, {"commenting", {{"threadId", "t1"}, {"blockId", 2}}}},
  };
  for (const auto& args : refused) EXPECT_FALSE(decode_mirrored_place(args)) << args;

  // The queue's callback does nothing, because the test empties the queue itself.
  auto queue = std::make_shared<PageQueue>([] {});
  nlohmann::json kept;
  const std::string_view granted[] = {kOpMirrorPlace};
  run_page_operation(kOpMirrorPlace, {{"drafts", {{"composer:t1", "kept"}}}}, {.granted = granted, .mirrored_place = &kept},
                     std::make_shared<Reply>(queue, 1));
  // The arguments must be decoded before the kept place is written, or this refused call would
  // wipe the drafts stored by the first.
  run_page_operation(kOpMirrorPlace, {{"drafts", 1}}, {.granted = granted, .mirrored_place = &kept},
                     std::make_shared<Reply>(queue, 2));
  // Both replies are already queued when the calls return, in the order of the calls.
  auto items = queue->take_all();
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(nlohmann::json::parse(items[0].text)["ok"], true);
  EXPECT_EQ(nlohmann::json::parse(items[1].text)["error"], "Invalid arguments for shell:mirror_place");
  EXPECT_EQ(kept["drafts"], (nlohmann::json{{"composer:t1", "kept"}})) << "a refused mirror keeps the last one";
}

TEST(PageOperations, OperationsTheContextDoesNotGrantAreNotFound) {
  auto queue = std::make_shared<PageQueue>([] {});
  const std::string_view granted[] = {kOpDocumentsDir};
  // Neither name is among the granted ones, and both get the same "not found" answer. Taking all
  // items empties the queue, so each turn sees only its own reply.
  for (std::string_view name : {kOpOpenUrl, std::string_view("shell:quit")}) {
    run_page_operation(name, {{"url", "https://example.com"}}, {.granted = granted}, std::make_shared<Reply>(queue, 1));
    auto items = queue->take_all();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(nlohmann::json::parse(items[0].text)["error"], "Command " + std::string(name) + " not found");
  }
  // This check goes by the name alone: "shell:open_url" is a page operation whether or not a
  // context grants it.
  EXPECT_TRUE(is_page_operation("shell:open_url"));
  EXPECT_FALSE(is_page_operation("canvas_open"));
}

}  // namespace
}  // namespace ramifex::shell
