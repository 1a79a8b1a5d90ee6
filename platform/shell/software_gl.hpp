// The web view on a machine whose OpenGL is drawn by the processor (no GPU render node, or
// software rendering forced): there every composited frame costs processor time in proportion
// to the area it redraws, so the compositor is told to redraw only what changed. With a GPU the
// engine's own default (the whole frame) stays.
#pragma once

#include <filesystem>

typedef struct _WebKitSettings WebKitSettings;
typedef struct _WebKitFeature WebKitFeature;

namespace ramifex::shell {

// Whether OpenGL draws in software: `always_software` is the value of LIBGL_ALWAYS_SOFTWARE
// (null when unset), `dri` the folder of the kernel's graphics devices ("/dev/dri"); without
// a render node there, Mesa can only draw on the processor.
bool gl_draws_in_software(const char* always_software, const std::filesystem::path& dri);

// The engine's feature that has the compositor redraw only what changed in a frame, a reference
// the caller gives back with webkit_feature_unref; null when this engine has none of that name.
WebKitFeature* damage_only_compositing();

// On a machine whose OpenGL draws in software, has the compositor redraw only what changed.
void tune_for_this_machine(WebKitSettings* settings);

}  // namespace ramifex::shell
