#pragma once
// The shelf ("Artifacts" to the user): passages taken out of threads and files imported
// onto it, in the order they were added.
#include <optional>
#include <string>

#include "core/model/anchor.hpp"
#include "core/text/instant.hpp"

namespace ramifex::model {

enum class ShelfKind { Block, File };

// A block item has a source and no file; a file item a file and no source. The writers
// keep that; the reader takes what the file says.
struct ShelfItem {
  std::string id;
  ShelfKind kind = ShelfKind::Block;
  std::optional<Anchor> source;
  std::optional<std::string> file;  // attachment id
  std::string md;                   // a block's markdown when taken; empty for a file
  text::Instant created_at;

  bool operator==(const ShelfItem&) const = default;
};

}  // namespace ramifex::model
