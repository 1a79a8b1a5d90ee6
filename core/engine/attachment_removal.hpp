#pragma once
// Deleting the folder of an attachment that the canvas no longer uses, without pulling it from
// under an import. Imports are stored once per content, so a running import may be filing into
// the very folder being deleted: a read names its content on its entry in the import map before
// it looks at that folder, a deletion holds the import map while it runs, and the folder of a
// content that an import is filing waits until the last such import has ended.
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/engine/engine.hpp"
#include "core/model/canvas.hpp"
#include "core/model/core_error.hpp"

namespace ramifex::engine {

// Names the content of the import `ticket`; a removal that waits for that content waits for
// this import too. Waits while a folder is being deleted.
void claim_import_content(Guarded<ImportMap>& imports, std::string_view ticket, const std::string& attachment_id);

// Deletes "attachments/{id}" of the canvas with everything in it, or, while an import is filing
// that content, leaves the deletion to the end of the last such import. An id not of the
// attachment form deletes nothing; a folder already gone is no failure. Called under the canvas
// mutex.
std::expected<void, model::CoreError> remove_attachment_folder(Guarded<ImportMap>& imports,
                                                               const std::filesystem::path& canvas_folder,
                                                               const std::string& attachment_id);

// The import leaves the import map. When it was the last import of a content whose folder
// waited for it, and the canvas neither indexes nor uses that content now, the folder goes.
// Called under the canvas mutex, `canvas` being the locked canvas.
void end_import_entry(Guarded<ImportMap>& imports, std::string_view ticket, const model::Canvas& canvas);

}  // namespace ramifex::engine
