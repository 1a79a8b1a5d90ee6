#pragma once
// Threads and their windows together: adding a thread gives it an id, a place in
// threadOrder and a window with the next palette colour; frames move and size windows.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/anchor.hpp"
#include "core/model/canvas.hpp"
#include "core/model/core_error.hpp"

namespace ramifex::store {

inline constexpr std::string_view MODEL_REQUIRED = "A model is required.";
inline constexpr std::string_view WINDOW_NEEDS_SIZE = "A window needs a size.";

struct Frame {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t w = 0;
  std::int32_t h = 0;
  bool operator==(const Frame&) const = default;
};

struct ThreadFrame {
  std::string thread_id;
  Frame frame;
  bool operator==(const ThreadFrame&) const = default;
};

// Adds the thread in memory only and returns its new id; the caller saves.
std::string add_thread(model::Canvas& canvas, std::string name, std::string model_ref,
                       std::optional<model::Anchor> parent, std::vector<model::Note> inherited);

// A thread without parent, saved at once with the manifest. The model reference is kept
// as given, spaces and all; only a blank one is refused.
std::expected<std::string, model::CoreError> create_root_thread(model::Canvas& canvas,
                                                                std::string_view model_ref,
                                                                std::string_view name);

// Checks every item before changing any window, then saves the manifest.
std::expected<void, model::CoreError> set_thread_frames(model::Canvas& canvas,
                                                        const std::vector<ThreadFrame>& frames);

}  // namespace ramifex::store
