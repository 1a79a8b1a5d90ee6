#pragma once
// One open canvas in memory: its folder, manifest, threads, shelf and attachments index.
// The engine of the open canvas owns it behind one mutex.
#include <filesystem>
#include <vector>

#include "core/model/attachment.hpp"
#include "core/model/manifest.hpp"
#include "core/model/shelf.hpp"
#include "core/model/thread.hpp"

namespace ramifex::model {

struct Canvas {
  std::filesystem::path path;  // the folder, whose name ends in ".ramifex"
  Manifest manifest;
  ThreadMap threads;  // every key equals its thread's id
  std::vector<ShelfItem> shelf;
  std::vector<AttachmentMeta> attachments;  // in the order they were filed

  bool operator==(const Canvas&) const = default;
};

}  // namespace ramifex::model
