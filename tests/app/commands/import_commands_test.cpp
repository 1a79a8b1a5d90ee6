// Dropping files and shelf items on the open canvas through the commands: what each drop target
// does with each kind of file, the notices, the tickets, the refusals, and the filing that
// follows in the background (read by a fake extractor unless the real child is needed).
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>

#include "app/commands/import_commands.hpp"
#include "core/attachments/extract_helper.hpp"
#include "core/attachments/picked_file.hpp"
#include "core/engine/import_readers.hpp"
#include "tests/app/commands/thread_fixture.hpp"
#include "tests/support/fake_extractor.hpp"
#include "tests/support/sample_documents.hpp"

namespace ramifex::app::commands {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;
using testing::FakeExtraction;
using Read = FakeExtraction::Answer;
using testing::Answer;
using Names = std::vector<std::string>;

const json kRail = {{"kind", "rail"}};
// The width of 400 is checked again later, to show that the frame sent becomes the new thread's
// window.
const json kFrame = {{"x", 10}, {"y", 20}, {"w", 400}, {"h", 300}};

json on_thread(std::string_view id) { return {{"kind", "thread"}, {"threadId", id}}; }
// The mode decides what becomes of the documents: "context" stages them all on one new thread,
// while "workFromText" starts one thread for each document.
json on_new_thread(std::string_view mode) { return {{"kind", "newThread"}, {"frame", kFrame}, {"mode", mode}}; }

// A canvas "Plan" with one thread, files to drop in a folder of their own, and the imports read
// by `fake` unless a test stores the real extraction child and registers no readers.
class ImportHarness : public testing::ThreadsHarness {
 public:
  // Pass false when the test has to register readers of its own or none; the thread and the files
  // are made either way.
  explicit ImportHarness(bool fake_reads = true) {
    thread = add_thread("Here");
    if (fake_reads) {
      shell->state().manage(std::make_shared<engine::ImportReaders>(engine::ReaderBounds{4, 4}, fake.tools()));
    }
    const fs::path in = inbox.path();
    // The contents of the text files matter, as later tests compare them with what was stored.
    testing::write_file(in / "a.txt", "alpha text");
    testing::write_file(in / "a.md", "# Alpha\n\nmarkdown");
    testing::write_file(in / "plan.md", "# Plan\n\nsteps");
    // Two dots in the name show that only the last extension is cut off: the thread made from it
    // is called "report.final".
    testing::write_file(in / "report.final.pdf", testing::make_pdf({{"Quarterly report"}}));
    testing::write_file(in / "notes.docx", testing::make_docx("<w:p><w:r><w:t>Notes</w:t></w:r></w:p>"));
    // The PNG signature is followed by different bytes in each image, so the two files are not
    // identical.
    testing::write_file(in / "p1.png", "\x89PNG\r\n\x1a\n one");
    testing::write_file(in / "p2.png", "\x89PNG\r\n\x1a\n two");
    testing::write_file(in / "data.csv", "x,y\n1,2\n");
    testing::write_file(in / "x.xyz", "unknown");
    testing::write_file(in / "README", "no extension");
    fs::create_directory(in / "folder");
  }

  std::string path(std::string_view name) const { return (inbox.path() / name).string(); }

  // Names needn't exist in the inbox, which lets a test drop a missing file. The answer carries
  // the notices and the thread made, if there is one; the files are filed later.
  Answer drop(const Names& names, const json& target) {
    json paths = json::array();
    for (const std::string& name : names) paths.push_back(path(name));
    return call_json("attachments_import", {{"paths", paths}, {"target", target}});
  }

  // Waits until every file of the open canvas was filed and its filing has let go of the canvas.
  void settle_imports() {
    auto engine = open_engine();
    // An entry stays in the map from the drop until its file is filed or given up, so an empty map
    // means no import is outstanding.
    ASSERT_TRUE(testing::eventually([&] { return engine->import_map->lock()->empty(); }, 30s));
    // The lock is taken and let go in this one statement. A filing that has cleared its entry but
    // still holds the canvas is thereby waited for, so the reads that follow see its result.
    engine->canvas->lock();
  }

  // Only for threads whose staged items are all files: std::get throws on a staged block.
  Names staged_names(const std::string& thread_id) {
    Names names;
    const model::Canvas canvas = in_memory();
    for (const auto& item : canvas.threads.at(thread_id).notes.staged) {
      names.push_back(std::get<model::Attached::File>(item.value).name);
    }
    return names;
  }

  // Gives the names of the threads that were brought to the front, in the order of the events.
  // Each id is looked up in the present canvas, so the thread must still exist.
  Names focused_names() {
    Names names;
    const model::Canvas canvas = in_memory();
    for (const auto& entry : shell->emitted("canvas:focus-thread")) {
      names.push_back(canvas.threads.at(json::parse(entry.text).at("threadId").get<std::string>()).name);
    }
    return names;
  }

  testing::FakeExtractor fake;
  testing::TempDir inbox;
  // The id of "Here", the one thread the canvas has before a test adds others.
  std::string thread;
};

// Takes the payload of a canvas:changed event, whose "imports" lists the files still being read.
Names tickets_of(const json& view) {
  Names tickets;
  for (const json& entry : view.at("imports")) tickets.push_back(entry.at("ticket").get<std::string>());
  return tickets;
}

TEST(AttachmentsImportTest, EachTargetFilesEachKindAsPlanned) {
  struct Case {
    std::string label;
    // A function rather than a value, since the id of the thread is known only once the harness of
    // that case exists.
    std::function<json(const ImportHarness&)> target;
    Names files;
    Names notices;
    std::optional<std::string> made_thread;  // the name of the thread the command makes
    Names staged;                            // on the target thread or the one made
    Names seeded;                            // threads the filings make, in drop order
    std::size_t filed;                       // files that reach the shelf
  };
  const std::string xyz = attachments::unsupported_extension_message("xyz");
  // In the "thread" case, for example, a.txt is staged, p1.png goes to the shelf with a notice and
  // README is refused, so two of the three files are filed. In "work from text" the threads come
  // from the filings, so the command itself names none.
  const std::vector<Case> cases{
      {"rail", [](auto&) { return kRail; }, {"a.md", "p1.png", "x.xyz"}, {xyz}, std::nullopt, {}, {}, 2},
      {"thread", [](auto& h) { return on_thread(h.thread); }, {"a.txt", "p1.png", "README"},
       {image_kept_notice("p1.png"), attachments::unsupported_name_message("README")}, std::nullopt, {"a.txt"}, {}, 2},
      {"context, one document among images", [](auto&) { return on_new_thread("context"); },
       {"p1.png", "report.final.pdf", "p2.png"}, {image_kept_notice("p1.png"), image_kept_notice("p2.png")}, "report.final",
       {"report.final.pdf"}, {}, 3},
      {"context, two documents", [](auto&) { return on_new_thread("context"); }, {"a.md", "data.csv"}, {},
       "Documents", {"a.md", "data.csv"}, {}, 2},
      {"context, only an image", [](auto&) { return on_new_thread("context"); }, {"p1.png"},
       {image_kept_notice("p1.png")}, std::nullopt, {}, {}, 1},
      {"work from text", [](auto&) { return on_new_thread("workFromText"); }, {"plan.md", "notes.docx", "p1.png"},
       {image_kept_notice("p1.png")}, std::nullopt, {}, {"plan", "notes"}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // A fresh canvas for each case, because the counts below start from one thread and an empty
    // shelf.
    ImportHarness h;
    auto answer = h.drop(c.files, c.target(h));
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(answer->at("notices").get<Names>(), c.notices);
    const auto changed = h.shell->emitted("canvas:changed");
    // Guards the front() below; the first event is the one that registers the accepted files, one
    // ticket for each.
    ASSERT_FALSE(changed.empty());
    EXPECT_EQ(tickets_of(json::parse(changed.front().text)).size(), c.filed);
    h.settle_imports();
    const model::Canvas canvas = h.in_memory();
    // Without a thread made by the command the existing one is looked at; for the rail and for
    // work from text it must have stayed empty.
    std::string staged_on = h.thread;
    if (c.made_thread) {
      // Checked before the id is read, as get would throw on null.
      ASSERT_TRUE(answer->at("threadId").is_string());
      staged_on = answer->at("threadId").get<std::string>();
      EXPECT_EQ(canvas.threads.at(staged_on).name, *c.made_thread);
      EXPECT_EQ(canvas.manifest.ui.at(staged_on).w, 400);
    } else {
      // Work from text answers null as well, since its threads don't exist yet when the command
      // answers.
      EXPECT_TRUE(answer->at("threadId").is_null());
    }
    // The thread "Here", the one the command made and those the filings made: 1 + 0 + 2 = 3 for
    // work from text.
    EXPECT_EQ(canvas.threads.size(), 1u + (c.made_thread ? 1 : 0) + c.seeded.size());
    EXPECT_EQ(h.staged_names(staged_on), c.staged);
    EXPECT_EQ(h.focused_names(), c.seeded);
    // Each accepted file ends as one shelf item and one attachment, whether or not it is also
    // staged somewhere.
    EXPECT_EQ(canvas.shelf.size(), c.filed);
    EXPECT_EQ(canvas.attachments.size(), c.filed);
    // The last event must show no imports left, or the page would go on displaying files as being
    // read.
    EXPECT_TRUE(tickets_of(json::parse(h.shell->emitted("canvas:changed").back().text)).empty());
  }
}

TEST(AttachmentsImportTest, DropsOfNothingAcceptedAnswerTheirNoticesAndChangeNothing) {
  ImportHarness h;
  // The same canvas serves all three targets, so the checks after the loop cover six drops in a
  // row.
  for (const json& target : {kRail, on_new_thread("context"), on_thread(h.thread)}) {
    SCOPED_TRACE(target.dump());
    auto empty = h.drop({}, target);
    // An empty drop is a success with nothing in it, not an error.
    ASSERT_TRUE(empty) << empty.error();
    EXPECT_EQ(empty->at("threadId"), nullptr);
    EXPECT_EQ(empty->at("notices"), json::array());
    // Refused files don't fail the command either: each gives a notice, in the order of the drop.
    auto refused = h.drop({"folder", "x.xyz", "missing.txt"}, target);
    ASSERT_TRUE(refused) << refused.error();
    const Names notices = refused->at("notices").get<Names>();
    ASSERT_EQ(notices.size(), 3u);
    EXPECT_EQ(notices[0], attachments::FOLDER_DROPPED);
    EXPECT_EQ(notices[1], attachments::unsupported_extension_message("xyz"));
    // Only the beginning is compared, as the rest is the system's reason.
    EXPECT_TRUE(notices[2].starts_with("Couldn't open the file: ")) << notices[2];
    EXPECT_EQ(refused->at("threadId"), nullptr);
  }
  EXPECT_TRUE(h.shell->emitted("canvas:changed").empty());
  EXPECT_EQ(h.in_memory().threads.size(), 1u);
}

TEST(AttachmentsImportTest, RefusalsComeBeforeAnyTicket) {
  ImportHarness h;
  // This drop and the three refused after it must use up no ticket; the number of the first
  // accepted one further down proves it.
  EXPECT_EQ(h.drop({"a.txt"}, on_thread("t_gone")).error(), "No such thread: t_gone");
  // A copy is changed, so kFrame keeps its size for the other drops.
  json sizeless = on_new_thread("context");
  sizeless["frame"]["w"] = 0;
  EXPECT_EQ(h.drop({"a.txt"}, sizeless).error(), "A window needs a size.");
  // Blanks alone count as no model at all.
  h.hub->default_model_ref = "  ";
  EXPECT_EQ(h.drop({"a.txt"}, on_new_thread("context")).error(), "A model is required.");
  EXPECT_EQ(h.drop({"a.txt"}, on_new_thread("workFromText")).error(), "A model is required.");
  // Without a document no thread is made, so no model is needed.
  auto images = h.drop({"p1.png"}, on_new_thread("context"));
  ASSERT_TRUE(images) << images.error();
  h.settle_imports();
  // Number zero: the four refused drops before took none.
  EXPECT_EQ(tickets_of(json::parse(h.shell->emitted("canvas:changed").front().text)), Names{"i_000000000000"});
  EXPECT_EQ(h.in_memory().threads.size(), 1u);
}

TEST(AttachmentsImportTest, TicketsCountAcceptedFilesOnlyAndAreNeverReused) {
  ImportHarness h;
  auto first = h.drop({"x.xyz", "a.txt", "a.md"}, kRail);
  ASSERT_TRUE(first) << first.error();
  // x.xyz comes first in the drop but gets no number, so a.txt has 0 and a.md has 1.
  EXPECT_EQ(tickets_of(json::parse(h.shell->emitted("canvas:changed").front().text)),
            (Names{"i_000000000000", "i_000000000001"}));
  h.settle_imports();
  // The events are counted only after the first drop has settled; a late one would otherwise stand
  // at the index read below. With n events so far, the first event of the second drop is at index
  // n.
  const std::size_t seen = h.shell->emitted("canvas:changed").size();
  auto second = h.drop({"data.csv"}, on_thread(h.thread));
  ASSERT_TRUE(second) << second.error();
  const json registered = json::parse(h.shell->emitted("canvas:changed").at(seen).text).at("imports");
  ASSERT_EQ(registered.size(), 1u);
  // The numbering goes on at 2 although the first two tickets are long gone, and the entry names
  // the thread the file is for.
  EXPECT_EQ(registered[0], (json{{"ticket", "i_000000000002"}, {"name", "data.csv"}, {"kind", "csv"},
                                 {"threadId", h.thread}}));
  h.settle_imports();
}

TEST(AttachmentsImportTest, WhileAFileIsReadForAThreadNoMessageGoesToIt) {
  ImportHarness h;
  // This read ends only by cancelling, so the file is certain to be still in hand when the message
  // is sent.
  h.fake.set("a.txt", FakeExtraction::of(Read::UntilCancelled));
  ASSERT_TRUE(h.drop({"a.txt"}, on_thread(h.thread)));
  EXPECT_EQ(h.call_json("message_send", {{"threadId", h.thread}, {"text", "Go"}}).error(),
            "Wait for the files to finish reading.");
  // Ends the held read. Without it settle_imports would wait its 30 seconds and fail.
  h.open_engine()->closed.cancel();
  ::testing::internal::CaptureStderr();
  h.settle_imports();
  ::testing::internal::GetCapturedStderr();
}

TEST(AttachmentsImportTest, TheSizeLimitIsCheckedAtTheDropAndAnUnknownKindIsSaidFirst) {
  ImportHarness h(false);
  // One read at a time, held by the first file, so the large one is never copied.
  auto held = std::make_shared<engine::ImportReaders>(engine::ReaderBounds{1, 1}, h.fake.tools());
  h.shell->state().manage(held);
  h.fake.set("hold.txt", FakeExtraction::of(Read::UntilCancelled));
  testing::write_file(h.inbox.path() / "hold.txt", "hold");
  // Makes a file of a given size without writing that many bytes: it starts empty and is then
  // extended.
  const auto sized = [&](std::string_view name, std::uintmax_t size) {
    testing::write_file(h.inbox.path() / name, "");
    fs::resize_file(h.inbox.path() / name, size);
  };
  // The limit itself is still accepted and one byte more is refused. over.xyz breaks both rules
  // and must give only the notice about its kind.
  sized("limit.txt", attachments::MAX_ATTACHMENT_BYTES);
  sized("over.txt", attachments::MAX_ATTACHMENT_BYTES + 1);
  sized("over.xyz", attachments::MAX_ATTACHMENT_BYTES + 1);
  auto answer = h.drop({"hold.txt", "limit.txt", "over.txt", "over.xyz"}, kRail);
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(answer->at("notices"), (json{attachments::too_large_message("over.txt"),
                                         attachments::unsupported_extension_message("xyz")}));
  const json registered = json::parse(h.shell->emitted("canvas:changed").front().text).at("imports");
  // hold.txt and limit.txt were accepted; the other two never got a ticket.
  ASSERT_EQ(registered.size(), 2u);
  EXPECT_EQ(registered[1].at("name"), "limit.txt");
  ::testing::internal::CaptureStderr();
  // Cancelled before settling, because hold.txt would otherwise keep the only reader and neither
  // import could end.
  h.open_engine()->closed.cancel();
  h.settle_imports();
  ::testing::internal::GetCapturedStderr();
  // A cancelled read files nothing, whether it had begun or was still waiting its turn.
  EXPECT_TRUE(h.in_memory().attachments.empty());
}

TEST(AttachmentsImportTest, FilesAreFiledInDropOrderWhenTheFirstIsReadLast) {
  ImportHarness h;
  // The delay makes a.txt finish first, so an order taken from the end of reading would give "a"
  // before "plan".
  h.fake.set("plan.md", FakeExtraction::of(Read::Text, 300ms));
  ASSERT_TRUE(h.drop({"plan.md", "a.txt"}, on_new_thread("workFromText")));
  // Both reads must be under way together; read one after the other, they would keep the drop
  // order by themselves and the test would prove nothing.
  ASSERT_TRUE(h.fake.wait_started(2));
  h.settle_imports();
  EXPECT_EQ(h.focused_names(), (Names{"plan", "a"}));
  const model::Canvas canvas = h.in_memory();
  EXPECT_EQ(canvas.attachments.front().name, "plan.md");
  // "Here" and the two threads made from the files.
  EXPECT_EQ(canvas.manifest.thread_order.size(), 3u);
}

TEST(AttachmentsImportTest, ACanvasThatIsClosingTakesNoDrop) {
  ImportHarness h(false);
  // The switch waits for the reply, which ignores its token until the drop has been refused.
  h.limits->switch_stop = 10min;
  // The reply stays open until something is sent through this gate, which keeps Plan in the middle
  // of closing for as long as the test needs.
  rt::Oneshot<> gate = rt::oneshot();
  h.hub->providers["test"] = std::make_shared<testing::ScriptedProvider>(
      testing::ProviderScript{testing::await_gate(gate.receiver), testing::delta("late"), testing::done()});
  // Other has to exist before it can be switched to; the next call goes back to Plan, where the
  // reply will run.
  h.create("Other");
  ASSERT_TRUE(h.call_json("canvas_open", {{"path", (h.root / "Plan.ramifex").string()}}));
  // Kept by pointer, since after the switch open_engine no longer gives Plan's engine and the last
  // checks need it.
  auto plan = h.open_engine();
  const std::string talk = h.add_thread();
  h.send(talk);
  ::testing::internal::CaptureStderr();
  // Not waited for here: it can't finish while the gate is shut.
  const auto switching = h.start("canvas_open", testing::path_args(h.root / "Other.ramifex"));
  // The drop must come after the closing has been signalled, or Plan would still accept it.
  ASSERT_TRUE(testing::eventually([&] { return plan->closing.cancelled(); }));
  EXPECT_EQ(h.drop({"a.txt"}, kRail).error(), kCanvasClosing);
  // Opened only after the refusal, so that the reply can end and the switch go through.
  gate.sender.send({});
  ASSERT_TRUE(h.wait(switching));
  ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(plan->import_map->lock()->empty());
  // Polled, because the reply may take a moment longer to clear its mark than the switch takes to
  // answer.
  EXPECT_TRUE(testing::eventually([&] { return engine::running_threads(*plan).empty(); }));
}

TEST(AttachmentsImportTest, TheRealChildReadsWhatTheFilingStores) {
  // Process-wide, the first stored wins: every test that reads through the child stores this one.
  attachments::store_helper_command({RAMIFEX_EXE, {}, {}});
  ImportHarness h(false);
  ASSERT_TRUE(h.drop({"report.final.pdf", "plan.md"}, on_new_thread("workFromText")));
  h.settle_imports();
  ASSERT_EQ(h.focused_names(), (Names{"report.final", "plan"}));
  const model::Canvas canvas = h.in_memory();
  ASSERT_EQ(canvas.attachments.size(), 2u);
  EXPECT_EQ(canvas.attachments[0].text, model::TextStatus::ok());
  // The stored text equals the file's own content, blank line included, so it went through the
  // child and the store unchanged.
  EXPECT_EQ(h.call_json("attachment_text", {{"id", canvas.attachments[1].id}}).value(), "# Plan\n\nsteps");
}

// Shelf items put to use: a file, an image and a block, on each target.
class ArtifactUse : public ::testing::Test {
 protected:
  ArtifactUse() {
    // Set before the drop, as the read begins with it. A failed read still files the document,
    // only without text, so notes.docx gets its shelf item too.
    h.fake.set("notes.docx", FakeExtraction::of(Read::Failed));
    // EXPECT rather than ASSERT: the fatal form returns from the function, which a constructor
    // doesn't allow.
    EXPECT_TRUE(h.drop({"a.txt", "p1.png", "notes.docx"}, kRail));
    h.settle_imports();
    const model::Canvas canvas = h.in_memory();
    for (const model::ShelfItem& item : canvas.shelf) {
      // Everything on the shelf came from the drop above and therefore has a file. Its attachment
      // supplies the name, so tests can speak of "a.txt" instead of a generated id.
      auto meta = std::ranges::find(canvas.attachments, *item.file, &model::AttachmentMeta::id);
      items[meta->name] = item.id;
      ids[meta->name] = meta->id;
    }
  }

  // The name must be a key of items; a test that shelves something of its own adds the key first.
  Answer use(std::string_view name, const json& target) {
    return h.call_json("artifact_use", {{"itemId", items.at(std::string(name))}, {"target", target}});
  }

  // Writes to the canvas directly, which allows items that no import would produce.
  void shelve(model::ShelfItem item) {
    h.edit([&](model::Canvas& canvas) { canvas.shelf.push_back(std::move(item)); });
  }

  ImportHarness h;
  std::map<std::string, std::string> items;
  std::map<std::string, std::string> ids;
};

TEST_F(ArtifactUse, AFileIsStagedOrStartsAThreadFromItsText) {
  // Using an item answers its caller only. The log is compared at the end to show that none of the
  // three uses emitted an event.
  const std::size_t events = h.shell->log().size();
  auto staged = use("a.txt", on_thread(h.thread));
  ASSERT_TRUE(staged) << staged.error();
  EXPECT_EQ(staged->at("threadId"), nullptr);
  EXPECT_EQ(h.staged_names(h.thread), Names{"a.txt"});

  auto seeded = use("a.txt", on_new_thread("workFromText"));
  ASSERT_TRUE(seeded) << seeded.error();
  const model::Thread made = h.in_memory().threads.at(seeded->at("threadId").get<std::string>());
  EXPECT_EQ(made.name, "a");
  ASSERT_EQ(made.messages.size(), 1u);
  // The text becomes the thread's first message under the role Document, not a message from the
  // user.
  EXPECT_EQ(made.messages[0].role, model::MessageRole::Document);
  EXPECT_EQ(made.messages[0].blocks[0].md, "alpha text");

  // A file whose reading failed has no text to start from: the new thread carries it staged.
  auto unread = use("notes.docx", on_new_thread("workFromText"));
  ASSERT_TRUE(unread) << unread.error();
  const model::Thread empty = h.in_memory().threads.at(unread->at("threadId").get<std::string>());
  EXPECT_EQ(empty.name, "notes");
  EXPECT_TRUE(empty.messages.empty());
  EXPECT_EQ(h.staged_names(empty.id), Names{"notes.docx"});
  EXPECT_EQ(h.shell->log().size(), events);
}

TEST_F(ArtifactUse, AnImageStaysOnTheShelfWithANoticeOffTheRail) {
  // Compared after all the uses: an image neither gets staged nor makes a thread.
  const model::Canvas before = h.in_memory();
  // The item already lies on the shelf, so there is nothing to do and nothing to notify about.
  auto on_rail = use("p1.png", kRail);
  ASSERT_TRUE(on_rail) << on_rail.error();
  EXPECT_EQ(on_rail->at("notices"), json::array());
  for (const json& target : {on_thread(h.thread), on_new_thread("context")}) {
    auto answer = use("p1.png", target);
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(answer->at("notices"), json{image_kept_notice("p1.png")});
    EXPECT_EQ(answer->at("threadId"), nullptr);
  }
  EXPECT_EQ(h.in_memory().threads, before.threads);
}

TEST_F(ArtifactUse, ABlockOfAThreadThatIsGoneComesFromUntitled) {
  // The anchor names a thread the canvas doesn't have, so no source name can be looked up.
  shelve({"s_block0000000", model::ShelfKind::Block, model::Anchor{"t_gone00000000", "b_1"}, std::nullopt,
          "Kept **text**", text::Instant::now()});
  items["block"] = "s_block0000000";
  auto staged = use("block", on_thread(h.thread));
  ASSERT_TRUE(staged) << staged.error();
  // The anchor is kept although it leads nowhere; only the name falls back to "Untitled", which
  // also names the new thread below.
  const model::Attached expected{
      model::Attached::Block{model::Anchor{"t_gone00000000", "b_1"}, "Untitled", "Kept **text**"}};
  EXPECT_EQ(h.in_memory().threads.at(h.thread).notes.staged, std::vector{expected});
  auto made = use("block", on_new_thread("context"));
  ASSERT_TRUE(made) << made.error();
  const model::Thread thread = h.in_memory().threads.at(made->at("threadId").get<std::string>());
  EXPECT_EQ(thread.name, "Untitled");
  EXPECT_EQ(thread.notes.staged, std::vector{expected});
}

TEST_F(ArtifactUse, ItemsThatCannotBeUsedAreRefused) {
  // Three broken items: a file item without a file, a block without a source, and a file item
  // whose id matches no attachment.
  shelve({"s_nofile000000", model::ShelfKind::File, std::nullopt, std::nullopt, "", text::Instant::now()});
  shelve({"s_nosource0000", model::ShelfKind::Block, std::nullopt, std::nullopt, "md", text::Instant::now()});
  shelve({"s_lost00000000", model::ShelfKind::File, std::nullopt, "a-00000000000000ff", "", text::Instant::now()});
  items["no file"] = "s_nofile000000";
  items["no source"] = "s_nosource0000";
  items["lost"] = "s_lost00000000";
  // Even the rail, which changes nothing, refuses an item with no file.
  EXPECT_EQ(use("no file", kRail).error(), kItemUnusable);
  EXPECT_EQ(use("no source", on_thread(h.thread)).error(), kItemUnusable);
  EXPECT_EQ(use("lost", on_thread(h.thread)).error(), "No such file: a-00000000000000ff");
  EXPECT_EQ(h.call_json("artifact_use", {{"itemId", "s_nothing"}, {"target", kRail}}).error(),
            "No such shelf item: s_nothing");
  EXPECT_EQ(use("a.txt", on_thread("t_gone")).error(), "No such thread: t_gone");
  h.hub->default_model_ref = "";
  // The new thread needs a model even though the item itself is usable.
  EXPECT_EQ(use("a.txt", on_new_thread("context")).error(), "A model is required.");
  // None of the refusals may leave something staged behind.
  EXPECT_TRUE(h.staged_names(h.thread).empty());
}

}  // namespace
}  // namespace ramifex::app::commands
