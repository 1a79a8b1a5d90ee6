// Writes the records the native side sends to the page, in the native side's own JSON, into
// the folder named by its argument; the page's suite reads them into its types.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/update/resume_state.hpp"
#include "app/update/update_status.hpp"
#include "app/commands/import_commands.hpp"
#include "app/commands/provider_commands.hpp"
#include "core/attachments/kinds.hpp"
#include "core/providers/provider_status.hpp"
#include "core/store/canvas_view_json.hpp"
#include "tests/support/canvas_folder_builder.hpp"
#include "tests/support/canvas_records.hpp"

namespace ramifex::testing {
namespace {

using model::MessageRole;

// Builds sample records in memory, turns them into JSON with the application's own serializers,
// and writes each result to its own file in the given folder. The samples lean on one another:
// kRootBlock, a block in the root thread's reply, is what the comments, marks, merge, branch,
// shelf and resume state point at, so an id changed in one place must be changed wherever it is
// used. The sample canvas view is written twice, alone and inside an import result. main runs the
// writes in order and stops at the first that fails.
constexpr text::Instant kAt{1'767'225'600, 500'000'000};
const model::Anchor kRootBlock{thread_id("root"), block_id("r1")};

// A canvas that uses every record and every optional field of the view, set and unset.
model::CanvasView sample_canvas_view() {
  model::Canvas canvas;
  canvas.manifest.name = "Contract";
  model::Thread& root = add(canvas, thread(thread_id("root"), "Root"));
  root.description = "Where it starts";
  // The ids given here are referred to below: m_user by a comment and a delivery, m_reply by the
  // merge, m_doc by the documents map. Only the reply's blocks pass a third argument, 0 and 1, so
  // blocks appear with and without it.
  root.messages = {user_message("m_user", {block("b_q", "Why **branch**?")}),
                   assistant_message("m_reply", {block(kRootBlock.block_id, "Because.", 0), block("b_list", "- one", 1)}),
                   message("m_doc", MessageRole::Document, {block("b_doc", "Document text")})};
  root.usage = model::TokenUsage{1200, 340, 0.0125};
  root.named_by_user = true;
  // One comment names the message m_user and the other names none, covering both states of the
  // last field. The delivery kept under m_user below carries the first comment's text, so the two
  // records agree.
  root.notes.comments = {{"c_1", kRootBlock.block_id, "Check this", kAt, "m_user"},
                         {"c_2", "b_list", "Open", kAt, std::nullopt}};
  // Each mark sets one of its two optional fields and leaves the other out, so both are seen set
  // and unset.
  root.notes.marks = {{kRootBlock.block_id, model::MarkState::Confirm, std::nullopt},
                      {"b_list", std::nullopt, model::MarkState::Reject}};
  // The merge holds a user turn, an assistant turn and two context turns, one with an attachment
  // id and one without.
  root.notes.merges = {{"g_1", kRootBlock, "Root", "m_reply",
                        {model::Turn{model::Turn::User{"q"}}, model::Turn{model::Turn::Assistant{"a"}},
                         model::Turn{model::Turn::Context{"Document", "text", "a-0123456789abcdef"}},
                         model::Turn{model::Turn::Context{"Notes", "more", std::nullopt}}},
                        kAt}};
  root.notes.deliveries["m_user"] = {note(model::NoteKind::Comment, kRootBlock.block_id, "Because.", "Check this"),
                                     note(model::NoteKind::Withdraw, "b_list", "- one")};
  root.notes.staged = {attached_file("a-0123456789abcdef", "notes.pdf")};
  root.notes.attached["m_user"] = {attached_block(kRootBlock, "Root", "Because.")};
  root.notes.documents["m_doc"] = attached_file("a-0123456789abcdef", "notes.pdf");

  // The third argument anchors the branch to the root's block; the root thread is made without
  // one.
  model::Thread& branch = add(canvas, thread(thread_id("branch"), "Branch", kRootBlock));
  branch.notes.inherited = {note(model::NoteKind::Confirm, kRootBlock.block_id, "Because.")};
  canvas.manifest.ui[branch.id].group = "compare-1";
  // A negative position, so the reader must take signed numbers.
  canvas.manifest.ui[branch.id].x = -40;
  canvas.manifest.ui[branch.id].y = 120;
  canvas.manifest.ui[branch.id].w = 420;
  canvas.manifest.ui[branch.id].h = 520;
  canvas.manifest.ui[branch.id].collapsed = true;

  // A block item has an anchor and no file id; a file item has the reverse, with empty text.
  canvas.shelf = {{"s_1", model::ShelfKind::Block, kRootBlock, std::nullopt, "Because.", kAt},
                  {"s_2", model::ShelfKind::File, std::nullopt, "a-0123456789abcdef", "", kAt}};
  // One attachment for each text result used here: ok, empty, and failed with a message. The first
  // id is the one the staged file, the document, the shelf and the missing list use.
  canvas.attachments = {
      {"a-0123456789abcdef", "notes.pdf", attachments::AttachmentKind::Pdf, "application/pdf", 5120,
       model::TextStatus::ok(), 2048, kAt},
      {"a-fedcba9876543210", "photo.png", attachments::AttachmentKind::Image, "image/png", 100,
       model::TextStatus::empty(), 0, kAt},
      {"a-00000000000000ff", "broken.docx", attachments::AttachmentKind::Docx,
       "application/vnd.openxmlformats-officedocument.wordprocessingml.document", 10,
       model::TextStatus::failed("the file is damaged"), 0, kAt}};

  model::CanvasView view;
  view.name = "Contract";
  view.data = {canvas.manifest, canvas.threads, canvas.shelf, canvas.attachments};
  view.busy = {branch.id};
  view.revision = 7;
  // One import is bound to a thread and the other to none.
  view.imports = {{"i_000000000001", "slides.pdf", attachments::AttachmentKind::Pdf, branch.id},
                  {"i_000000000002", "table.csv", attachments::AttachmentKind::Csv, std::nullopt}};
  // Names an attachment that the view's data lists as well: a file can be listed and missing at
  // once.
  view.missing = {"a-0123456789abcdef"};
  // The root's count of 0 is given as an entry of its own, not left out.
  view.context_chars = {{branch.id, 42}, {root.id, 0}};
  return view;
}

// Each entry has a different state. Only the ready one has models, one with a context size and one
// without, and two entries have an empty message.
std::vector<providers::ProviderStatus> sample_provider_statuses() {
  using providers::ProviderState;
  return {providers::new_provider_status("claude-code", ProviderState::Ready, "",
                                         {{"claude-code:opus", "Opus", 200000}, {"claude-code:haiku", "Haiku", std::nullopt}}),
          providers::new_provider_status("codex", ProviderState::NotInstalled, "Codex isn't installed.", {}),
          providers::new_provider_status("anthropic", ProviderState::NoKey, "Add an API key.", {}),
          providers::new_provider_status("openai", ProviderState::Error, "Couldn't load OpenAI API models: timeout. Press Check again.", {}),
          providers::new_provider_status("openrouter", ProviderState::SignedOut, "", {})};
}

// Every kind of the updater's status, as an array in the order of the kinds.
std::string sample_update_statuses() {
  const app::UpdateStatus kinds[] = {app::UpdateIdle{},
                                     app::UpdateChecking{true},
                                     app::UpdateDownloading{"0.1.3", false},
                                     app::UpdateReady{"0.1.3", "Faster branching."},
                                     app::UpToDate{"0.1.2"},
                                     app::UpdateFailed{"Timed out checking for updates."}};
  std::string text = "[";
  for (const app::UpdateStatus& status : kinds) {
    // The text is longer than 1 only once something follows the opening bracket, so the first
    // status gets no comma before it and each later one does.
    if (text.size() > 1) text += ",";
    text += app::serialize_update_status(status);
  }
  return text + "]";
}

// A key's answer: the list after the save, with the notice of a check that could not reach the
// service, or none.
std::string sample_api_key_result(const std::optional<std::string>& notice) {
  // The list goes in as finished JSON text. main calls this with a notice and with none, to write
  // both forms of the answer.
  return app::commands::api_key_result_json(providers::provider_statuses_json(sample_provider_statuses()), notice);
}

// A place saved for the restart into an update, as resume_take hands it over.
std::string sample_resume_state() {
  // The draft's key joins "composer:" to the root's thread id, so it must be built from the same
  // id as the sample canvas.
  return app::resume_state_json(app::ResumeState{.for_version = "0.1.3",
                                                 .canvas_path = "/home/u/Plans.ramifex",
                                                 .drafts = {{"composer:" + thread_id("root"), "Half a thought"}},
                                                 .commenting = kRootBlock});
}

// A drop's answer around the sample view.
std::string sample_import_result(const std::optional<std::string>& made, const std::vector<std::string>& notices) {
  // Gives the text that goes before and after the view. The view is then serialized onto the end
  // of the first part, which relies on serialize_canvas_view appending to the string and not
  // replacing it.
  const auto around = app::commands::import_result_around(made, notices);
  std::string text = around.before;
  store::serialize_canvas_view(sample_canvas_view(), text);
  return text + around.after;
}

bool write_file(const std::filesystem::path& path, const std::string& text) {
  // Binary mode keeps the bytes as serialized, and truncation leaves nothing of a longer earlier
  // file behind.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  return static_cast<bool>(out);
}

}  // namespace
}  // namespace ramifex::testing

int main(int argc, char** argv) {
  using namespace ramifex;
  // Exit code 2 means wrong usage, 1 a failed write, 0 success.
  if (argc != 2) {
    std::fprintf(stderr, "usage: contract_writer FOLDER\n");
    return 2;
  }
  std::filesystem::path folder(argv[1]);
  std::error_code error;
  // The error_code form does not throw, and a folder that already exists is no error. If the
  // folder can't be made, opening the first file fails and main reports that.
  std::filesystem::create_directories(folder, error);
  std::string view;
  store::serialize_canvas_view(testing::sample_canvas_view(), view);
  // The && chain skips the remaining files after a failure, while those already written stay. The
  // first key notice has quotes inside its text so that escaping is exercised, and the import
  // result is written both with a thread and notices and with neither.
  bool written = testing::write_file(folder / "canvas_view.json", view) &&
                 testing::write_file(folder / "provider_statuses.json",
                                     providers::provider_statuses_json(testing::sample_provider_statuses())) &&
                 testing::write_file(folder / "api_key_result.json",
                                     testing::sample_api_key_result(app::commands::saved_unchecked_notice(
                                         "Anthropic API", "the request timed out \"after 20 s\""))) &&
                 testing::write_file(folder / "api_key_result_checked.json", testing::sample_api_key_result(std::nullopt)) &&
                 testing::write_file(folder / "update_statuses.json", testing::sample_update_statuses()) &&
                 testing::write_file(folder / "resume_state.json", testing::sample_resume_state()) &&
                 testing::write_file(folder / "import_result.json",
                                     testing::sample_import_result(
                                         testing::thread_id("root"),
                                         {app::commands::image_kept_notice("photo.png"),
                                          attachments::unsupported_name_message("README")})) &&
                 testing::write_file(folder / "import_result_empty.json", testing::sample_import_result(std::nullopt, {}));
  if (!written) std::fprintf(stderr, "contract_writer: cannot write into %s\n", folder.c_str());
  return written ? 0 : 1;
}
