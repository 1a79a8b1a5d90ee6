#pragma once
// The open canvas as the page receives it: a self-contained copy of the canvas's records
// with the threads replying, the files still being read, the attachments whose text is
// missing and the context each thread carries.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/attachments/kinds.hpp"
#include "core/model/attachment.hpp"
#include "core/model/manifest.hpp"
#include "core/model/shelf.hpp"
#include "core/model/thread.hpp"

namespace ramifex::model {

// A file still being read into the canvas, as the page sees it.
struct ImportTicket {
  std::string ticket;  // "i_" and 12 zero-padded digits
  std::string name;
  attachments::AttachmentKind kind = attachments::AttachmentKind::Text;
  std::optional<std::string> thread_id;  // the thread it will be staged on

  bool operator==(const ImportTicket&) const = default;
};

// The canvas's records without its folder path.
struct CanvasData {
  Manifest manifest;
  std::map<std::string, Thread> threads;
  std::vector<ShelfItem> shelf;
  std::vector<AttachmentMeta> attachments;

  bool operator==(const CanvasData&) const = default;
};

struct CanvasView {
  std::string name;  // the display name, not the manifest's
  CanvasData data;
  std::vector<std::string> busy;  // thread ids, ascending
  std::uint64_t revision = 0;
  std::vector<ImportTicket> imports;  // ascending by ticket
  std::vector<std::string> missing;   // attachment ids, in index order
  std::map<std::string, std::uint64_t> context_chars;  // by thread id

  bool operator==(const CanvasView&) const = default;
};

}  // namespace ramifex::model
