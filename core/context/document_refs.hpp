#pragma once
// The imported documents a context turn refers to: the turn's own attachment when it has no
// text, and every attachment marker (U+0001 "att:{id}:{name}" U+0001) inside its text.
#include <string>
#include <string_view>
#include <vector>

#include "core/model/turn.hpp"

namespace ramifex::context {

struct DocumentRef {
  std::string id;
  std::string name;
  bool operator==(const DocumentRef&) const = default;
};

// The references of one turn in the order found, duplicates kept; none for user and
// assistant turns.
std::vector<DocumentRef> collect_document_refs(const model::Turn& turn);

}  // namespace ramifex::context
