#include "platform/shell/software_gl.hpp"

#include <cstdlib>
#include <system_error>

#include <glib.h>
#include <webkit2/webkit2.h>

namespace ramifex::shell {
namespace {

// As Mesa reads a yes-or-no setting.
bool is_true(const char* value) {
  for (const char* yes : {"1", "true", "y", "yes"}) {
    if (g_ascii_strcasecmp(value, yes) == 0) return true;
  }
  return false;
}

bool has_render_node(const std::filesystem::path& dri) {
  std::error_code error;
  for (std::filesystem::directory_iterator entry(dri, error), end; !error && entry != end; entry.increment(error)) {
    if (entry->path().filename().string().starts_with("renderD")) return true;
  }
  return false;
}

}  // namespace

bool gl_draws_in_software(const char* always_software, const std::filesystem::path& dri) {
  if (always_software != nullptr && is_true(always_software)) return true;
  return !has_render_node(dri);
}

WebKitFeature* damage_only_compositing() {
  WebKitFeatureList* features = webkit_settings_get_all_features();
  WebKitFeature* found = nullptr;
  for (gsize i = 0; i < webkit_feature_list_get_length(features) && found == nullptr; ++i) {
    WebKitFeature* feature = webkit_feature_list_get(features, i);
    if (g_strcmp0(webkit_feature_get_identifier(feature), "UseDamagingInformationForCompositing") == 0) {
      found = webkit_feature_ref(feature);
    }
  }
  webkit_feature_list_unref(features);
  return found;
}

void tune_for_this_machine(WebKitSettings* settings) {
  if (!gl_draws_in_software(std::getenv("LIBGL_ALWAYS_SOFTWARE"), "/dev/dri")) return;
  if (WebKitFeature* feature = damage_only_compositing()) {
    webkit_settings_set_feature_enabled(settings, feature, TRUE);
    webkit_feature_unref(feature);
  }
}

}  // namespace ramifex::shell
