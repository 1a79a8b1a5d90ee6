/*
 * Creates threads inside a canvas and changes the frames of their windows. A thread is spread over
 * three places under one id: the manifest's thread_order, its ui map and the canvas's threads map,
 * and add_thread fills all three. create_root_thread adds the saving, while set_thread_frames
 * touches only the ui entries and the manifest.
 */
#include "core/store/thread_windows.hpp"

#include <fmt/format.h>

#include "core/model/ids.hpp"
#include "core/store/manifest_file.hpp"
#include "core/store/thread_md.hpp"
#include "core/text/instant.hpp"
#include "core/text/white_space.hpp"

namespace ramifex::store {

std::string add_thread(model::Canvas& canvas, std::string name, std::string model_ref,
                       std::optional<model::Anchor> parent, std::vector<model::Note> inherited) {
  // A new id is drawn until it is unused, because insert_or_assign below would otherwise replace
  // an existing thread.
  std::string id = model::new_id(model::THREAD_PREFIX);
  while (canvas.threads.contains(id)) id = model::new_id(model::THREAD_PREFIX);

  // Taken before the push, so the first thread gets colour 0; once the palette is used up the
  // colours start again from 0.
  const std::size_t colour = canvas.manifest.thread_order.size() % model::THREAD_PALETTE.size();
  canvas.manifest.thread_order.push_back(id);
  model::ThreadUi window;
  window.color = std::string(model::THREAD_PALETTE[colour]);
  canvas.manifest.ui.insert_or_assign(id, std::move(window));

  model::Thread thread;
  thread.id = id;
  thread.name = std::move(name);
  thread.model = std::move(model_ref);
  thread.parent = std::move(parent);
  thread.created = text::Instant::now();
  thread.notes.inherited = std::move(inherited);
  canvas.threads.insert_or_assign(id, std::move(thread));
  return id;
}

std::expected<std::string, model::CoreError> create_root_thread(model::Canvas& canvas,
                                                                std::string_view model_ref,
                                                                std::string_view name) {
  if (text::is_blank(model_ref)) {
    return std::unexpected(model::CoreError::message(std::string(MODEL_REQUIRED)));
  }
  std::string id = add_thread(canvas, std::string(name), std::string(model_ref), std::nullopt, {});
  // The thread goes to disk before the manifest that lists it, so a failed thread save leaves the
  // saved manifest without the new id.
  if (auto saved = save_thread(canvas, id); !saved) return std::unexpected(saved.error());
  if (auto saved = save_manifest(canvas); !saved) return std::unexpected(saved.error());
  return id;
}

std::expected<void, model::CoreError> set_thread_frames(model::Canvas& canvas,
                                                        const std::vector<ThreadFrame>& frames) {
  if (frames.empty()) return {};
  for (const ThreadFrame& item : frames) {
    if (!canvas.manifest.ui.contains(item.thread_id)) {
      return std::unexpected(
          model::CoreError::message(fmt::format("No such thread: {}", item.thread_id)));
    }
    // Only the size is checked: a width of 0 is refused, while x and y may be negative.
    if (item.frame.w <= 0 || item.frame.h <= 0) {
      return std::unexpected(model::CoreError::message(std::string(WINDOW_NEEDS_SIZE)));
    }
  }
  for (const ThreadFrame& item : frames) {
    // at() cannot throw here, since the first loop found every id. If a thread is listed twice,
    // its last frame wins.
    model::ThreadUi& ui = canvas.manifest.ui.at(item.thread_id);
    ui.x = item.frame.x;
    ui.y = item.frame.y;
    ui.w = item.frame.w;
    ui.h = item.frame.h;
  }
  return save_manifest(canvas);
}

}  // namespace ramifex::store
