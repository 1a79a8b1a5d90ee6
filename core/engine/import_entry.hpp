#pragma once
// One file still being read into the open canvas, kept in the engine's import map under its
// ticket until it is filed.
#include <cstdint>
#include <optional>
#include <string>

#include "core/attachments/kinds.hpp"

namespace ramifex::engine {

struct ImportEntry {
  std::string ticket;
  std::string name;                      // the file's name, the last component of its path
  std::optional<std::string> thread_id;  // the thread the file will be staged on, if any
  attachments::AttachmentKind kind = attachments::AttachmentKind::Text;
  // The content's attachment id once the file has been read: from then on the import may be
  // filing into the folder of that id.
  std::optional<std::string> content_id{};
  // That folder's shelf item was removed meanwhile: the folder goes once the last import of the
  // content has ended, unless the canvas indexes or uses it by then.
  bool folder_removal_waits = false;
  bool operator==(const ImportEntry&) const = default;
};

// "i_" and the number as 12 zero-padded decimal digits, so tickets sort in the order given.
std::string import_ticket(std::uint64_t number);

}  // namespace ramifex::engine
