#pragma once
// Readable extraction outcomes in test failures: the status, the reason and the text.
#include <ostream>
#include <variant>

#include "core/attachments/extract_helper.hpp"

namespace ramifex::attachments {

inline void PrintTo(const ExtractOutcome& outcome, std::ostream* out) {
  const auto* failed = std::get_if<model::TextStatus::Failed>(&outcome.status.value);
  if (failed != nullptr) {
    *out << "failed \"" << failed->reason << "\"";
    return;
  }
  *out << (std::holds_alternative<model::TextStatus::Empty>(outcome.status.value) ? "empty" : "ok")
       << " \"" << outcome.text.substr(0, 200) << (outcome.text.size() > 200 ? "…" : "") << "\"";
}

}  // namespace ramifex::attachments
