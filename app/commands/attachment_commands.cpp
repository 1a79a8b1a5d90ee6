#include "app/commands/attachment_commands.hpp"

#include <nlohmann/json.hpp>

#include "app/commands/error_text.hpp"
#include "app/commands/open_view.hpp"
#include "core/attachments/attachment_folder.hpp"
#include "core/engine/snapshot.hpp"
#include "core/store/thread_md.hpp"
#include "platform/opener/file_opener.hpp"

namespace ramifex::app::commands {

namespace {

void attachment_unstage(CommandCall& call) {
  auto engine = open_canvas(*call.state);
  if (!engine) return call.reply.reject(engine.error());
  const std::string& thread_id = call.args.get<std::string>("threadId");
  const std::uint64_t index = call.args.get<std::uint64_t>("index");
  model::CanvasView view;
  {
    auto canvas = (*engine)->canvas->lock();
    auto thread = canvas->threads.find(thread_id);
    if (thread == canvas->threads.end()) return call.reply.reject(model::no_such_thread_message(thread_id));
    auto& staged = thread->second.notes.staged;
    if (index >= staged.size()) return call.reply.reject(kNothingStagedThere);
    staged.erase(staged.begin() + static_cast<std::ptrdiff_t>(index));
    if (auto saved = store::save_thread(*canvas, thread_id); !saved) return call.reply.reject(error_text(saved.error()));
    view = engine::canvas_snapshot(**engine, *canvas);
  }
  answer_view(call, **engine, view);
}

// Never fails: anything missing gives the empty text. The file is read with no lock held.
void attachment_text(CommandCall& call) {
  std::string text;
  if (auto found = find_attachment(*call.state, call.args.get<std::string>("id"))) {
    text = attachments::text_md_path(found->canvas_folder, found->meta.id).value_or("");
  }
  call.reply.resolve_text(nlohmann::json(text).dump());
}

// The opener a test registered in the application's state, else the desktop's.
opener::FileOpener& file_opener(AppHandle& app) {
  static opener::DesktopFileOpener desktop;
  auto registered = app.state().find<opener::FileOpener>();
  return registered ? *registered : desktop;
}

// The stored file, when it is a plain file inside the attachment's own folder.
std::optional<std::filesystem::path> stored_file(const FoundAttachment& found) {
  return attachments::attachment_file_path(found.canvas_folder, found.meta);
}

// An HTML file is never handed to another application, nor a file whose name tells another
// kind than the one recorded: the application is chosen by the recorded kind, never by the
// content, so a ".txt" holding HTML still goes to the text editor.
void attachment_open(CommandCall& call) {
  auto found = find_attachment(*call.state, call.args.get<std::string>("id"));
  if (!found) return call.reply.reject(kFileCannotOpen);
  auto path = stored_file(*found);
  const model::AttachmentMeta& meta = found->meta;
  if (!path || meta.kind == attachments::AttachmentKind::Html) return call.reply.reject(kFileCannotOpen);
  if (attachments::kind_from_file_name(meta.name) != meta.kind) return call.reply.reject(kFileCannotOpen);
  auto opened = file_opener(*call.app).open_file(*path, attachments::attachment_media_type(meta.kind, meta.name));
  if (!opened) return call.reply.reject(kFileCannotOpen);
  call.reply.resolve_text("null");
}

void attachment_reveal(CommandCall& call) {
  auto found = find_attachment(*call.state, call.args.get<std::string>("id"));
  if (!found) return call.reply.reject(kFileCannotOpen);
  auto path = stored_file(*found);
  if (!path) return call.reply.reject(kFileCannotOpen);
  std::error_code error;
  const std::filesystem::path canonical = std::filesystem::canonical(*path, error);
  if (error || !file_opener(*call.app).reveal_file(canonical)) return call.reply.reject(kFileCannotOpen);
  call.reply.resolve_text("null");
}

}  // namespace

std::optional<FoundAttachment> find_attachment(const AppState& state, std::string_view id) {
  auto engine = open_canvas(state);
  if (!engine) return std::nullopt;
  auto canvas = (*engine)->canvas->lock();
  for (const model::AttachmentMeta& meta : canvas->attachments) {
    if (meta.id == id) return FoundAttachment{canvas->path, meta};
  }
  return std::nullopt;
}

void register_attachment_commands(CommandBodies& bodies) {
  bodies.emplace("attachment_unstage", attachment_unstage);
  bodies.emplace("attachment_text", attachment_text);
  bodies.emplace("attachment_open", attachment_open);
  bodies.emplace("attachment_reveal", attachment_reveal);
}

}  // namespace ramifex::app::commands
