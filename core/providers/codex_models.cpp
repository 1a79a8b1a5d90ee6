/*
 * Asks the app-server for its model list page by page over the provider's shared connection and
 * turns the items into "codex:" references. The probe hands each page's array to the parser, which
 * moves the caller's iterator along one shown model at a time. A failed connection or page request
 * fails the whole probe, so no partial list is returned.
 */
#include "core/providers/codex_models.hpp"

#include <algorithm>

#include "core/providers/event_fields.hpp"
#include "core/providers/model_defaults.hpp"

namespace ramifex::providers {

namespace {

using nlohmann::json;

constexpr std::string_view kModelList = "model/list";

}  // namespace

std::optional<CodexModel> parse_codex_model(json::const_iterator& next, json::const_iterator end) {
  for (; next != end; ++next) {
    const json& item = *next;
    if (!item.is_object()) continue;
    if (const json* hidden = json_at(item, {"hidden"}); hidden != nullptr && *hidden == true) continue;
    const auto model = string_at(item, {"model"});
    if (!model) continue;
    // Moved on before returning, or the caller's loop would get this same model again without end.
    ++next;
    std::string model_ref = "codex:" + *model;
    const auto label = string_at(item, {"displayName"});
    const json* is_default = json_at(item, {"isDefault"});
    // Looked up before `model_ref` is moved into the result, which leaves that string unspecified.
    auto window = context_window_for(model_ref);
    return CodexModel{ModelInfo{std::move(model_ref), label.value_or(*model), window},
                      is_default != nullptr && *is_default == true};
  }
  return std::nullopt;
}

std::expected<std::vector<ModelInfo>, CodexFailure> probe_codex_models(CodexProvider& provider,
                                                                       const rt::CancelToken& token) {
  auto connection = codex_connection(provider, token);
  if (!connection) return std::unexpected(connection.error());

  std::vector<CodexModel> models;
  json params = json::object();
  // Later pages come with a cursor; a provider with more than fits the limit shows the first.
  for (int page = 0; page < kCodexModelPages; ++page) {
    auto result = codex_request(*connection, kModelList, params, token);
    if (!result) return std::unexpected(codex_failure(result.error()));
    if (const json* data = json_at(*result, {"data"}); data != nullptr && data->is_array()) {
      auto next = data->cbegin();
      while (auto model = parse_codex_model(next, data->cend())) models.push_back(std::move(*model));
    }
    const json* cursor = json_at(*result, {"nextCursor"});
    if (cursor == nullptr || cursor->is_null()) break;
    // The cursor goes back exactly as received; the first request carries an empty object.
    params = json{{"cursor", *cursor}};
  }

  const auto first_default = std::ranges::find_if(models, &CodexModel::is_default);
  // Shifts rather than swaps, so the others keep their order: with c the default, a b c d becomes
  // c a b d.
  if (first_default != models.end()) std::rotate(models.begin(), first_default, first_default + 1);
  std::vector<ModelInfo> infos;
  infos.reserve(models.size());
  for (CodexModel& model : models) infos.push_back(std::move(model.info));
  return infos;
}

}  // namespace ramifex::providers
