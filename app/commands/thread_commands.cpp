/*
 * Runs the commands that create, edit, place and merge threads. A handler checks what it can
 * without the canvas, mostly whether the hub has the model, then passes a callback to a
 * change_and_answer helper; the callback tests its input, edits the canvas, saves the touched
 * files and returns a refusal or the result to answer. The comparison manages its own locking
 * instead, because it has to create all its threads under the canvas lock, release it, and then
 * send the prompt to each. Tests come before edits throughout, so refused input leaves the canvas
 * unchanged.
 */
#include "app/commands/thread_commands.hpp"

#include <algorithm>
#include <optional>
#include <vector>

#include <fmt/format.h>

#include "app/app_events.hpp"
#include "app/commands/canvas_change.hpp"
#include "app/commands/error_text.hpp"
#include "core/engine/send_message.hpp"
#include "core/json/write.hpp"
#include "core/model/ids.hpp"
#include "core/ops/branch.hpp"
#include "core/ops/merge.hpp"
#include "core/store/manifest_file.hpp"
#include "core/store/thread_md.hpp"
#include "core/store/thread_windows.hpp"
#include "core/text/instant.hpp"
#include "core/text/white_space.hpp"

namespace ramifex::app::commands {

namespace {

std::string json_text(std::string_view text) {
  std::string out;
  json::append_quoted(out, text);
  return out;
}

std::string quoted_list(const std::vector<std::string>& texts) {
  std::string out = "[";
  for (const std::string& text : texts) {
    // The opening bracket is the only character before the first item, so a size above 1 means an
    // item is already there. No items give [] and two give ["a","b"].
    if (out.size() > 1) out += ',';
    json::append_quoted(out, text);
  }
  out += ']';
  return out;
}

// A new window is refused before its thread exists, so a refused frame creates nothing.
std::expected<void, model::CoreError> check_frame(const store::Frame* frame) {
  // A null frame passes, since giving a position is optional. A width or height of 0 is refused
  // and 1 is accepted.
  if (frame != nullptr && (frame->w < 1 || frame->h < 1)) return refuse(std::string(store::WINDOW_NEEDS_SIZE));
  return {};
}

std::expected<void, model::CoreError> place_new_thread_window(model::Canvas& canvas, const std::string& thread_id,
                                                              const store::Frame* frame) {
  // Without a frame there is nothing to place, and that counts as success.
  if (frame == nullptr) return {};
  return store::set_thread_frames(canvas, {store::ThreadFrame{thread_id, *frame}});
}

// The pointer leads into the canvas's own map, so use it only while the canvas lock is held and
// the thread is not removed. Null means there is no such thread.
model::Thread* find_thread(model::Canvas& canvas, const std::string& thread_id) {
  auto found = canvas.threads.find(thread_id);
  return found == canvas.threads.end() ? nullptr : &found->second;
}

// The busy map is locked for this lookup alone. The answer is a snapshot, not a reservation: it
// does not stop a reply from starting afterwards.
bool is_busy(const engine::Engine& engine, const std::string& thread_id) {
  return engine.busy_map->lock()->contains(thread_id);
}

// The thread and then the manifest, stopping at the first failure.
std::expected<void, model::CoreError> save_new_threads(const model::Canvas& canvas,
                                                       const std::vector<std::string>& ids) {
  // The manifest is written last, so when a thread's file fails to save, the manifest on disk has
  // not been touched.
  for (const std::string& id : ids) {
    if (auto saved = store::save_thread(canvas, id); !saved) return saved;
  }
  return store::save_manifest(canvas);
}

void thread_add_root(CommandCall& call) {
  const store::Frame* frame = call.args.find<store::Frame>("frame");
  const std::string model = call.state->hub->default_model();
  change_and_answer_snapshot(call, [&](engine::Engine&, model::Canvas& canvas) -> ChangeResult {
    // Read before the new thread joins the order: an empty order gives "Main", an order with one
    // or more threads gives "Untitled".
    const std::string_view name = canvas.manifest.thread_order.empty() ? kFirstThreadName : kLaterRootThreadName;
    if (auto checked = check_frame(frame); !checked) return std::unexpected(checked.error());
    auto id = store::create_root_thread(canvas, model, name);
    if (!id) return std::unexpected(id.error());
    return written(place_new_thread_window(canvas, *id, frame));
  });
}

// The model of the anchor's thread, when that thread exists.
std::expected<std::optional<std::string>, std::string> anchor_thread_model(const AppState& state,
                                                                           const std::string& thread_id) {
  auto engine = open_canvas(state);
  if (!engine) return std::unexpected(std::move(engine.error()));
  // Held until return, because the thread is read through a pointer into the canvas. The model is
  // copied out, so the caller keeps nothing that depends on the lock.
  auto canvas = (*engine)->canvas->lock();
  const model::Thread* thread = find_thread(*canvas, thread_id);
  // A missing thread is not an error here. The caller gets no model and the branch attempt itself
  // deals with the bad anchor.
  if (thread == nullptr) return std::nullopt;
  return thread->model;
}

void thread_branch(CommandCall& call) {
  const auto& anchor = call.args.get<model::Anchor>("anchor");
  const auto& model = call.args.get<std::string>("model");
  const store::Frame* frame = call.args.find<store::Frame>("frame");
  // Looked up in a canvas lock of its own, released before the hub is asked and before the change
  // below begins.
  auto parent_model = anchor_thread_model(*call.state, anchor.thread_id);
  if (!parent_model) return call.reply.reject(parent_model.error());
  // A branch may keep its parent's model while that model's provider is away.
  if (*parent_model != model && !call.state->hub->hub_has_model(model)) {
    // With a parent on "p:m", asking for "p:m" never reaches the hub, while "p:n" must be known to
    // it. A missing parent thread compares unequal to every model, so the hub decides then too.
    return call.reply.reject(unknown_model_message(model));
  }
  change_and_answer_snapshot(call, [&](engine::Engine&, model::Canvas& canvas) -> ChangeResult {
    // The check above lets a blank model through when it equals the parent's, so it is tested
    // again here.
    if (text::is_blank(model)) return refuse(std::string(store::MODEL_REQUIRED));
    auto start = ops::branch_from_block(canvas.threads, anchor);
    if (!start) return std::unexpected(start.error());
    if (auto checked = check_frame(frame); !checked) return std::unexpected(checked.error());
    // The point where the canvas starts to change; the tests that can refuse the request come
    // before it. The name and inherited part are moved, so start must not be read after this.
    const std::string id = store::add_thread(canvas, std::move(start->name), model, anchor, std::move(start->inherited));
    if (auto saved = save_new_threads(canvas, {id}); !saved) return std::unexpected(saved.error());
    if (auto placed = place_new_thread_window(canvas, id, frame); !placed) return std::unexpected(placed.error());
    // The new id travels with the view as a JSON string, so the caller can tell which thread it
    // made.
    return view_and(json_text(id));
  });
}

// The tests of a comparison that need no canvas lock, in their order.
std::expected<void, std::string> check_compare_request(const engine::Engine& engine,
                                                       const std::vector<std::string>& models,
                                                       const std::string& prompt,
                                                       const std::vector<store::Frame>& frames) {
  if (text::is_blank(prompt)) return std::unexpected(std::string(kWriteFirstPrompt));
  // No frames at all means no placement. Otherwise the counts must match: three models with two
  // frames are refused, because create_compare_threads pairs them by index.
  if (!frames.empty() && frames.size() != models.size()) return std::unexpected(std::string(kOnePositionPerModel));
  if (std::ranges::any_of(frames, [](const store::Frame& f) { return f.w < 1 || f.h < 1; })) {
    return std::unexpected(std::string(store::WINDOW_NEEDS_SIZE));
  }
  // Kept for the whole loop, so all models are judged against one state of the registry.
  auto registry = engine.registry->read();
  for (const std::string& model : models) {
    if (auto resolved = engine::resolve_model(*registry, model); !resolved) {
      return std::unexpected(std::move(resolved.error()));
    }
  }
  return {};
}

// Covers what check_compare_request lets through: an empty list, a blank model and a repeated one.
// It runs before the first thread is added.
std::expected<void, model::CoreError> check_compare_models(const std::vector<std::string>& models) {
  if (models.empty()) return refuse(std::string(kPickAModel));
  for (auto model = models.begin(); model != models.end(); ++model) {
    if (text::is_blank(*model)) return refuse(std::string(store::MODEL_REQUIRED));
    // Searches only the entries before this one, and finding none returns the current position.
    // For a, b, a the third entry finds the first and is refused.
    if (std::find(models.begin(), model, *model) != model) return refuse(std::string(kModelPickedTwice));
  }
  return {};
}

// Creates one grouped branch per model, saves them, places their windows and reports the
// new threads (before any of their messages); the new ids in model order.
std::expected<std::vector<std::string>, model::CoreError> create_compare_threads(
    model::Canvas& canvas, const model::Anchor& anchor, const std::vector<std::string>& models,
    const std::vector<store::Frame>& frames, AppEvents& events) {
  if (auto checked = check_compare_models(models); !checked) return std::unexpected(checked.error());
  // Worked out once, so all branches share the same starting name and inherited part.
  auto start = ops::branch_from_block(canvas.threads, anchor);
  if (!start) return std::unexpected(start.error());
  // One id for the whole comparison; it is what ties the new windows together in the manifest.
  const std::string group = model::new_id(model::COMPARE_GROUP_PREFIX);
  std::vector<std::string> ids;
  for (const std::string& model : models) {
    // The inherited part is copied, not moved as in thread_branch, because the next model needs it
    // again.
    ids.push_back(store::add_thread(canvas, compare_thread_name(start->name, model), model, anchor, start->inherited));
    // Relies on add_thread having made the window entry, since at() throws on a missing key. Set
    // before the save below so the manifest is written with the group.
    canvas.manifest.ui.at(ids.back()).group = group;
  }
  if (auto saved = save_new_threads(canvas, ids); !saved) return std::unexpected(saved.error());
  if (!frames.empty()) {
    std::vector<store::ThreadFrame> placed;
    // Position i belongs to model i. The index is in range only because check_compare_request has
    // already matched the counts.
    for (std::size_t i = 0; i < ids.size(); ++i) placed.push_back(store::ThreadFrame{ids[i], frames[i]});
    if (auto set = store::set_thread_frames(canvas, placed); !set) return std::unexpected(set.error());
  }
  events.canvas_changed(canvas);
  return ids;
}

void thread_compare(CommandCall& call) {
  const auto& anchor = call.args.get<model::Anchor>("anchor");
  const auto& models = call.args.get<std::vector<std::string>>("models");
  const auto& prompt = call.args.get<std::string>("prompt");
  const auto& frames = call.args.get<std::vector<store::Frame>>("frames");
  // Unlike a branch, a comparison makes no exception for the parent's model: one model unknown to
  // the hub rejects the whole request before anything is created.
  for (const std::string& model : models) {
    if (!call.state->hub->hub_has_model(model)) return call.reply.reject(unknown_model_message(model));
  }
  auto engine = open_canvas(*call.state);
  if (!engine) return call.reply.reject(engine.error());
  // Shared because each send below receives the same sink and may keep it after this command has
  // returned.
  auto events = std::make_shared<AppEvents>(call.app, *engine);
  // Done before the canvas lock is taken, so the registry is not read while holding it.
  if (auto checked = check_compare_request(**engine, models, prompt, frames); !checked) {
    return call.reply.reject(checked.error());
  }
  std::expected<std::vector<std::string>, model::CoreError> ids;
  {
    // The inner block ends the lock before the sends, which are made without it, as in
    // message_send. The ids are declared outside so they outlive the block.
    auto canvas = (*engine)->canvas->lock();
    ids = create_compare_threads(*canvas, anchor, models, frames, *events);
  }
  if (!ids) return call.reply.reject(error_text(ids.error()));
  // Each accepted send starts its reply; the first refusal is the answer while those run.
  for (const std::string& id : *ids) {
    // The threads already exist and are saved by now. If the second of three sends is refused, the
    // first keeps replying and the third stays without the prompt.
    if (auto sent = engine::send_message(**engine, id, prompt, events); !sent) {
      return call.reply.reject(error_text(sent.error()));
    }
  }
  // Gives up this command's own share of the engine before the open canvas is fetched afresh for
  // the answer; engine must not be dereferenced after this.
  engine->reset();
  auto open = with_open_canvas(*call.state);
  if (!open) return call.reply.reject(open.error());
  answer_view(call, *open->engine, open->view, view_and(quoted_list(*ids)));
}

void thread_rename(CommandCall& call) {
  const auto& thread_id = call.args.get<std::string>("threadId");
  const auto& name = call.args.get<std::string>("name");
  const auto& description = call.args.get<std::string>("description");
  change_and_answer_snapshot(call, [&](engine::Engine&, model::Canvas& canvas) -> ChangeResult {
    if (text::is_blank(name)) return refuse(std::string(kEmptyThreadName));
    model::Thread* thread = find_thread(canvas, thread_id);
    if (thread == nullptr) return no_such_thread(thread_id);
    // Both texts are stored without outer white space, so "  Plan " becomes "Plan". Only the name
    // must be non-blank; an empty description is accepted.
    thread->name = text::trim(name);
    thread->description = text::trim(description);
    thread->named_by_user = true;
    return written(store::save_thread(canvas, thread_id));
  });
}

// Counts any stored assistant message, including a failed reply that has not been removed by a
// retry.
bool has_reply(const model::Thread& thread) {
  return std::ranges::any_of(thread.messages,
                             [](const model::Message& message) { return message.role == model::MessageRole::Assistant; });
}

void thread_set_model(CommandCall& call) {
  const auto& thread_id = call.args.get<std::string>("threadId");
  const auto& model = call.args.get<std::string>("model");
  if (!call.state->hub->hub_has_model(model)) return call.reply.reject(unknown_model_message(model));
  change_and_answer_open_view(call, [&](engine::Engine& engine, model::Canvas& canvas) -> ChangeResult {
    // has_reply sees stored messages only, so a reply still running needs this separate test.
    if (is_busy(engine, thread_id)) return refuse(std::string(kModelWhileReplying));
    if (text::is_blank(model)) return refuse(std::string(store::MODEL_REQUIRED));
    model::Thread* thread = find_thread(canvas, thread_id);
    if (thread == nullptr) return no_such_thread(thread_id);
    if (has_reply(*thread)) return refuse(std::string(kModelAfterReply));
    thread->model = model;
    return written(store::save_thread(canvas, thread_id));
  });
}

void thread_set_collapsed(CommandCall& call) {
  const auto& thread_id = call.args.get<std::string>("threadId");
  const bool collapsed = call.args.get<bool>("collapsed");
  change_and_answer_snapshot(call, [&](engine::Engine&, model::Canvas& canvas) -> ChangeResult {
    // The folded state belongs to the window entry in the manifest, so the thread's own file is
    // not saved. A thread without a window entry is answered as missing.
    auto window = canvas.manifest.ui.find(thread_id);
    if (window == canvas.manifest.ui.end()) return no_such_thread(thread_id);
    window->second.collapsed = collapsed;
    return written(store::save_manifest(canvas));
  });
}

void thread_set_frames(CommandCall& call) {
  const auto& frames = call.args.get<std::vector<store::ThreadFrame>>("frames");
  change_and_answer_snapshot(call, [&](engine::Engine&, model::Canvas& canvas) -> ChangeResult {
    // Nothing is tested here: the frames go over in one call and a refusal from it becomes the
    // answer.
    return written(store::set_thread_frames(canvas, frames));
  });
}

void merge(CommandCall& call) {
  const auto& source = call.args.get<model::Anchor>("source");
  const auto& target_id = call.args.get<std::string>("targetThreadId");
  change_and_answer_open_view(call, [&](engine::Engine& engine, model::Canvas& canvas) -> ChangeResult {
    // Only the target has to be idle, since it is the thread that gets changed; the source may
    // still be replying.
    if (is_busy(engine, target_id)) return refuse(std::string(kMergeWhileReplying));
    // Comes before the self-merge test, so a block that does not exist is reported first even when
    // source and target are the same thread.
    auto found = model::find_block(canvas.threads, source);
    if (!found) return std::unexpected(found.error());
    std::string source_name = found->thread->name;
    if (target_id == source.thread_id) return refuse(std::string(kMergeIntoItself));
    model::Thread* target = find_thread(canvas, target_id);
    if (target == nullptr) return no_such_thread(target_id);
    // Depends on the target as well as the source. An empty result is refused, so no merge without
    // content is recorded.
    auto slice = ops::merge_slice(canvas, source, target_id);
    if (slice.empty()) return refuse(std::string(ops::kNothingToMerge));
    // The item records the source's name as it stands now and the message it follows. That message
    // id also matters to turn_retry, which will not replace a reply that a merge comes after.
    target->notes.merges.push_back(model::MergeItem{model::new_id(model::MERGE_PREFIX), source,
                                                    std::move(source_name), ops::merge_after_message(*target),
                                                    std::move(slice), text::Instant::now()});
    // A merge is a note: the target's markdown stays as it was written.
    return written(store::save_thread_notes(canvas, target_id));
  });
}

}  // namespace

std::string unknown_model_message(std::string_view model_ref) { return fmt::format("Unknown model: {}", model_ref); }

std::string compare_thread_name(std::string_view branch_title, std::string_view model_ref) {
  // Only the first colon splits: "p:m:x" under the title "Plan" gives "Plan · m:x". A reference
  // without a colon is used whole.
  const auto colon = model_ref.find(':');
  const std::string_view model_id = colon == std::string_view::npos ? model_ref : model_ref.substr(colon + 1);
  return fmt::format("{} \u00B7 {}", branch_title, model_id);
}

// The handlers are private to this translation unit, so a new command can be reached only once it
// is added to this table.
void register_thread_commands(CommandBodies& bodies) {
  bodies.emplace("thread_add_root", thread_add_root);
  bodies.emplace("thread_branch", thread_branch);
  bodies.emplace("thread_compare", thread_compare);
  bodies.emplace("thread_rename", thread_rename);
  bodies.emplace("thread_set_model", thread_set_model);
  bodies.emplace("thread_set_collapsed", thread_set_collapsed);
  bodies.emplace("thread_set_frames", thread_set_frames);
  bodies.emplace("merge", merge);
}

}  // namespace ramifex::app::commands
