// The page events: their names and the JSON text of each payload. Payloads are encoded here,
// once, and never throw: text that is not UTF-8 is replaced.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "core/model/canvas_view.hpp"
#include "core/providers/provider_status.hpp"

namespace ramifex::app::events {

inline constexpr std::string_view kTurnDelta = "turn:delta";
inline constexpr std::string_view kTurnReset = "turn:reset";
inline constexpr std::string_view kTurnActivity = "turn:activity";
inline constexpr std::string_view kTurnDone = "turn:done";
inline constexpr std::string_view kTurnError = "turn:error";
inline constexpr std::string_view kCanvasChanged = "canvas:changed";
inline constexpr std::string_view kCanvasNotice = "canvas:notice";
inline constexpr std::string_view kCanvasFocusThread = "canvas:focus-thread";
inline constexpr std::string_view kCanvasRenameFailed = "canvas:rename-failed";
inline constexpr std::string_view kCanvasOpenRequest = "canvas:open-request";
inline constexpr std::string_view kProvidersChanged = "providers:changed";
inline constexpr std::string_view kSigninUrl = "signin:url";
inline constexpr std::string_view kUpdateChanged = "update:changed";

struct Field {
  std::string_view key;
  std::string_view text;
};

// A compact object of string members in the given order, e.g. {"threadId":"t","text":"a"}.
std::string string_object(std::initializer_list<Field> fields);
// A bare JSON string.
std::string string_payload(std::string_view text);
// The list as an array of provider status objects; "[]" when empty.
std::string providers_payload(std::span<const providers::ProviderStatus> statuses);
// The whole view, as the page receives it.
std::string canvas_view_payload(const model::CanvasView& view);

}  // namespace ramifex::app::events
