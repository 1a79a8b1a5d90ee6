/*
 * Turns values into the JSON text that events carry to the page, leaving quoting to the JSON
 * writer and larger structures to their own serializers.
 */
#include "app/page_events.hpp"

#include "core/json/write.hpp"
#include "core/store/canvas_view_json.hpp"

namespace ramifex::app::events {

std::string string_object(std::initializer_list<Field> fields) {
  std::string out = "{";
  for (const Field& field : fields) {
    // Only the opening brace makes the size 1, so the first field gets no comma; no fields at all
    // give "{}".
    if (out.size() > 1) out += ',';
    json::append_quoted(out, field.key);
    out += ':';
    json::append_quoted(out, field.text);
  }
  out += '}';
  return out;
}

std::string string_payload(std::string_view text) {
  std::string out;
  json::append_quoted(out, text);
  return out;
}

std::string providers_payload(std::span<const providers::ProviderStatus> statuses) {
  std::string out;
  providers::serialize_provider_statuses(statuses, out);
  return out;
}

std::string canvas_view_payload(const model::CanvasView& view) {
  std::string out;
  store::serialize_canvas_view(view, out);
  return out;
}

}  // namespace ramifex::app::events
