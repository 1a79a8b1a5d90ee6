/*
 * Brings dropped files into the open canvas and puts items already on its shelf to use on threads.
 * A file drop is checked, registered and started by accept_drop under one hold of the canvas
 * mutex; the reading then goes on in the started jobs, and the reply doesn't wait for them. A
 * shelf item is first turned into a Material, which apply_material then stages on a thread or uses
 * to start a new one. Both commands answer with the view, the id of a new thread if there is one,
 * and the notices gathered on the way.
 */
#include "app/commands/import_commands.hpp"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <utility>

#include <fmt/format.h>

#include "app/app_events.hpp"
#include "app/commands/canvas_change.hpp"
#include "app/commands/error_text.hpp"
#include "app/commands/notes_shelf_commands.hpp"
#include "core/attachments/attachment_folder.hpp"
#include "core/attachments/picked_file.hpp"
#include "core/engine/drop_target.hpp"
#include "core/engine/file_import.hpp"
#include "core/json/write.hpp"
#include "core/store/thread_windows.hpp"
#include "core/text/white_space.hpp"

namespace ramifex::app::commands {

namespace {

using attachments::AttachmentKind;
using engine::DropTarget;

constexpr std::string_view kUnknownSourceName = "Untitled";

// The pointer leads into `target` and is valid only as long as it; null means another kind of
// target.
const DropTarget::NewThread* new_thread_target(const DropTarget& target) {
  return std::get_if<DropTarget::NewThread>(&target.value);
}

bool is_rail(const DropTarget& target) { return std::holds_alternative<DropTarget::Rail>(target.value); }

std::expected<void, model::CoreError> require_model(std::string_view model) {
  // The model is the hub's default and can be blank, so it is tested where a new thread needs it,
  // not at the start of each command.
  if (text::is_blank(model)) return refuse(std::string(store::MODEL_REQUIRED));
  return {};
}

// The readers a test registered in the application's state, else the process's own.
engine::ImportReaders& import_readers(AppHandle& app) {
  auto registered = app.state().find<engine::ImportReaders>();
  return registered ? *registered : engine::ImportReaders::shared();
}

// What a drop's answer carries besides the view.
struct DropAnswer {
  // Empty when no thread was made during the command; the page then receives null.
  std::optional<std::string> thread_id;
  std::vector<std::string> notices;
};

// The files that pass their checks, in drop order; a refusal becomes a notice, and so does an
// image that goes to the shelf although it was dropped elsewhere.
std::vector<engine::AcceptedImport> check_dropped_files(const std::vector<std::string>& paths, const DropTarget& target,
                                                        std::vector<std::string>& notices) {
  std::vector<engine::AcceptedImport> accepted;
  for (const std::string& path : paths) {
    // A refused file costs only itself: its sentence becomes a notice and the loop goes on with
    // the next path.
    auto checked = attachments::check_attachment_size(std::filesystem::path(path));
    if (!checked) {
      notices.push_back(std::move(checked.error()));
      continue;
    }
    // The image is still accepted below; the notice only tells the user that it went to the shelf.
    if (checked->kind == AttachmentKind::Image && !is_rail(target)) notices.push_back(image_kept_notice(checked->name));
    // The plan stays empty here because it can depend on a thread that doesn't exist yet;
    // accept_drop fills it in.
    accepted.push_back(engine::AcceptedImport{path, std::move(checked->name), checked->kind, {}});
  }
  return accepted;
}

// A `context` drop stages its documents on one new thread, made at once so that the page shows
// it while they are read: named after the one document, or "Documents" for several.
std::expected<std::optional<std::string>, model::CoreError> make_drop_thread(
    model::Canvas& canvas, const DropTarget& target, const std::string& model,
    const std::vector<engine::AcceptedImport>& accepted) {
  const auto* fresh = new_thread_target(target);
  std::vector<const engine::AcceptedImport*> documents;
  for (const auto& file : accepted) {
    if (file.kind != AttachmentKind::Image) documents.push_back(&file);
  }
  // A drop on an existing thread, or one with only images, makes no thread here and so needs no
  // model.
  if (fresh == nullptr || documents.empty()) return std::nullopt;
  // Comes before the mode test, so a drop in the other mode is also refused without a model,
  // before anything is registered.
  if (auto checked = require_model(model); !checked) return std::unexpected(checked.error());
  if (fresh->mode != engine::DropMode::Context) return std::nullopt;
  // Images don't count: a picture dropped with "notes.md" leaves one document, and the thread is
  // named "notes".
  const std::string name =
      documents.size() == 1 ? engine::name_without_extension(documents.front()->name) : std::string(kDocumentsThreadName);
  auto created = engine::create_drop_thread(canvas, model, name, fresh->frame);
  if (!created) return std::unexpected(created.error());
  return std::optional<std::string>(std::move(*created));
}

// Checks, registers, tells the page and starts the filing under one hold of the canvas mutex,
// so that nothing changes the canvas between the checks and the registration and the event's
// view lists every ticket. A drop in which nothing passed registers nothing and emits nothing.
std::expected<DropAnswer, std::string> accept_drop(CommandCall& call, const std::shared_ptr<engine::Engine>& engine,
                                                   const std::string& model) {
  const auto& paths = call.args.get<std::vector<std::string>>("paths");
  const DropTarget& target = call.args.get<DropTarget>("target");
  auto sink = std::make_shared<AppEvents>(call.app, engine);
  auto canvas = engine->canvas->lock();
  // Tested under the mutex, so a drop on a canvas that is already being stopped is refused before
  // it registers work.
  if (engine->closing.cancelled()) return std::unexpected(std::string(kCanvasClosing));
  // The target is checked against the threads before a file is looked at or the canvas is changed.
  if (auto valid = engine::validate_drop_target(canvas->threads, target); !valid) return std::unexpected(valid.error());
  DropAnswer answer;
  auto accepted = check_dropped_files(paths, target, answer.notices);
  // The order matters: the files must be checked before it is known whether a thread is needed,
  // and the thread must exist before the plans below can name it.
  auto drop_thread = make_drop_thread(*canvas, target, model, accepted);
  if (!drop_thread) return std::unexpected(error_text(drop_thread.error()));
  answer.thread_id = std::move(*drop_thread);
  // Not a failure: the answer still carries the notices that explain why each file was refused.
  if (accepted.empty()) return answer;
  for (auto& file : accepted) file.plan = engine::filing_plan(target, file.kind, answer.thread_id);
  auto jobs = engine::prepare_drop(*engine, *canvas, std::move(accepted), model, sink);
  // The page hears of the tickets before the jobs that work on them are started.
  sink->canvas_changed(*canvas);
  engine::start_drop(std::move(jobs), import_readers(*call.app));
  return answer;
}

void attachments_import(CommandCall& call) {
  auto engine = open_canvas(*call.state);
  if (!engine) return call.reply.reject(engine.error());
  const std::string model = call.state->hub->default_model();
  auto answer = accept_drop(call, *engine, model);
  // Gives up this command's hold on the engine before the open canvas is looked up again;
  // accept_drop has released the mutex by then.
  engine->reset();
  if (!answer) return call.reply.reject(answer.error());
  auto open = with_open_canvas(*call.state);
  if (!open) return call.reply.reject(open.error());
  // The view belongs to the canvas open now, while the thread id and notices come from the drop
  // just accepted.
  answer_view(call, *open->engine, open->view, import_result_around(answer->thread_id, answer->notices));
}

// What a shelf item puts on a thread: the item to stage, and the text a new thread may start
// from.
struct Material {
  // `seed` is the text for a thread that works from the item, and stays empty when there is none.
  // `plain_text` is true only for files of the Text kind, and a block leaves it false.
  model::Attached item;
  std::optional<std::string> seed;
  bool plain_text = false;
  std::string thread_name;
};

// A file item's material; none for an image, which stays on the shelf (with a notice when it
// was meant for a thread).
std::expected<std::optional<Material>, model::CoreError> file_material(const model::Canvas& canvas,
                                                                       const std::string& attachment_id,
                                                                       const DropTarget& target,
                                                                       std::vector<std::string>& notices) {
  auto meta = std::ranges::find(canvas.attachments, attachment_id, &model::AttachmentMeta::id);
  if (meta == canvas.attachments.end()) return refuse(no_such_file_message(attachment_id));
  if (meta->kind == AttachmentKind::Image) {
    if (!is_rail(target)) notices.push_back(image_kept_notice(meta->name));
    return std::nullopt;
  }
  std::optional<std::string> seed;
  // text_md_path returns the extracted text itself, as attachment_text shows by answering with it.
  // For any status other than ok the seed stays empty, and apply_material then stages the file
  // instead.
  if (meta->text == model::TextStatus::ok()) seed = attachments::text_md_path(canvas.path, meta->id);
  return Material{model::Attached{model::Attached::File{meta->id, meta->name}}, std::move(seed),
                  meta->kind == AttachmentKind::Text, engine::name_without_extension(meta->name)};
}

Material block_material(const model::Canvas& canvas, const model::Anchor& source, const std::string& md) {
  auto thread = canvas.threads.find(source.thread_id);
  // The thread a block came from may be gone. The block stays usable, since its text is kept in
  // the shelf item, and only the name falls back.
  std::string source_name = thread == canvas.threads.end() ? std::string(kUnknownSourceName) : thread->second.name;
  // The same text serves as the staged block and as the seed, so a block has a seed in every case.
  return Material{model::Attached{model::Attached::Block{source, source_name, md}}, md, false, source_name};
}

std::expected<std::optional<Material>, model::CoreError> shelf_material(const model::Canvas& canvas,
                                                                        const std::string& item_id,
                                                                        const DropTarget& target,
                                                                        std::vector<std::string>& notices) {
  auto item = std::ranges::find(canvas.shelf, item_id, &model::ShelfItem::id);
  if (item == canvas.shelf.end()) return refuse(no_such_shelf_item_message(item_id));
  // The kind decides which link must be present: `file` for a file item, `source` for the others.
  // An item without its link is refused before it is followed.
  if (item->kind == model::ShelfKind::File) {
    if (!item->file) return refuse(std::string(kItemUnusable));
    return file_material(canvas, *item->file, target, notices);
  }
  if (!item->source) return refuse(std::string(kItemUnusable));
  return block_material(canvas, *item->source, item->md);
}

// Stages the material on the target, or starts a new thread with it; the new thread's id.
std::expected<std::optional<std::string>, model::CoreError> apply_material(model::Canvas& canvas,
                                                                           const DropTarget& target,
                                                                           const std::string& model,
                                                                           const Material& material) {
  // An existing thread takes the item as staged, whatever seed it has, and no new id is returned.
  if (const auto* thread = std::get_if<DropTarget::Thread>(&target.value)) {
    if (auto staged = engine::stage_attachment(canvas, thread->thread_id, material.item); !staged) {
      return std::unexpected(staged.error());
    }
    return std::nullopt;
  }
  const auto* fresh = new_thread_target(target);
  // A target that is neither a thread nor a new thread, such as the rail, leaves the canvas as it
  // is: the item is already on the shelf.
  if (fresh == nullptr) return std::nullopt;
  if (auto checked = require_model(model); !checked) return std::unexpected(checked.error());
  // Both conditions are needed. A file dropped in this mode whose text was not extracted has no
  // seed, so it falls through to an ordinary new thread with the file staged on it.
  if (fresh->mode == engine::DropMode::WorkFromText && material.seed) {
    auto created = engine::create_seeded_thread(canvas, model, material.thread_name, material.item, *material.seed,
                                                material.plain_text, fresh->frame);
    if (!created) return std::unexpected(created.error());
    return std::optional<std::string>(std::move(*created));
  }
  auto created = engine::create_drop_thread(canvas, model, material.thread_name, fresh->frame);
  if (!created) return std::unexpected(created.error());
  if (auto staged = engine::stage_attachment(canvas, *created, material.item); !staged) {
    return std::unexpected(staged.error());
  }
  return std::optional<std::string>(std::move(*created));
}

void artifact_use(CommandCall& call) {
  const std::string& item_id = call.args.get<std::string>("itemId");
  const DropTarget& target = call.args.get<DropTarget>("target");
  const std::string model = call.state->hub->default_model();
  // The lambda may capture by reference because the change runs before this call returns, while
  // the arguments and the model are still alive.
  change_and_answer_open_view(call, [&](engine::Engine&, model::Canvas& canvas) -> ChangeResult {
    if (auto valid = engine::validate_drop_target(canvas.threads, target); !valid) return refuse(valid.error());
    std::vector<std::string> notices;
    auto material = shelf_material(canvas, item_id, target, notices);
    if (!material) return std::unexpected(material.error());
    std::optional<std::string> created;
    // An image yields no material. The command still succeeds, with null as the thread id and
    // perhaps a notice.
    if (*material) {
      auto applied = apply_material(canvas, target, model, **material);
      if (!applied) return std::unexpected(applied.error());
      created = std::move(*applied);
    }
    return import_result_around(created, notices);
  });
}

}  // namespace

std::string image_kept_notice(std::string_view name) {
  return fmt::format("Images can be sent to models in a coming update. \u201c{}\u201d is in Artifacts.", name);
}

std::string no_such_file_message(std::string_view attachment_id) {
  return fmt::format("No such file: {}", attachment_id);
}

// Builds the JSON around a view that is inserted later. With thread "t1" and notices "a" and "b",
// the part after the view is ,"threadId":"t1","notices":["a","b"]} and without a thread or notices
// it is ,"threadId":null,"notices":[]}.
ViewAnswer import_result_around(const std::optional<std::string>& thread_id, const std::vector<std::string>& notices) {
  ViewAnswer around{"{\"view\":", ",\"threadId\":"};
  if (thread_id) {
    // Appended through the JSON writer, since file names inside notices can hold quotes; plain
    // concatenation could break the answer.
    json::append_quoted(around.after, *thread_id);
  } else {
    around.after += "null";
  }
  around.after += ",\"notices\":[";
  for (std::size_t i = 0; i < notices.size(); ++i) {
    if (i > 0) around.after += ',';
    json::append_quoted(around.after, notices[i]);
  }
  around.after += "]}";
  return around;
}

// Both names must be spelled as in the command table, which also fixes the argument keys these
// bodies read.
void register_import_commands(CommandBodies& bodies) {
  bodies.emplace("attachments_import", attachments_import);
  bodies.emplace("artifact_use", artifact_use);
}

}  // namespace ramifex::app::commands
