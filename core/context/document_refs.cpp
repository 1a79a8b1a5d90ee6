/*
 * Collects the documents a context turn points to, first its own attachment when the turn has no
 * text, then the markers embedded in its text. User and assistant turns yield an empty list before
 * any scanning.
 */
#include "core/context/document_refs.hpp"

#include "core/model/transcript.hpp"

namespace ramifex::context {
namespace {

constexpr char kMarkerBound = '\x01';
constexpr std::string_view kMarkerPrefix = "att:";

// Consumes the text from the front, two bounds at a time, so a malformed marker costs its own pair
// and the scan goes on after it. An unpaired last bound ends the scan.
void scan_markers(std::string_view text, std::vector<DocumentRef>& refs) {
  while (true) {
    const std::size_t open = text.find(kMarkerBound);
    if (open == std::string_view::npos) return;
    const std::size_t close = text.find(kMarkerBound, open + 1);
    if (close == std::string_view::npos) return;
    std::string_view content = text.substr(open + 1, close - open - 1);
    text.remove_prefix(close + 1);
    if (content.size() <= kMarkerPrefix.size() || !content.starts_with(kMarkerPrefix)) continue;
    content.remove_prefix(kMarkerPrefix.size());
    // Only the first colon splits, so "att:a1:x:y.pdf" gives id "a1" and name "x:y.pdf".
    const std::size_t colon = content.find(':');
    if (colon == std::string_view::npos) continue;
    refs.push_back(DocumentRef{std::string(content.substr(0, colon)),
                               std::string(content.substr(colon + 1))});
  }
}

}  // namespace

std::vector<DocumentRef> collect_document_refs(const model::Turn& turn) {
  std::vector<DocumentRef> refs;
  const auto* context = std::get_if<model::Turn::Context>(&turn.value);
  if (context == nullptr) return refs;
  if (context->attachment && context->text.empty()) {
    refs.push_back(DocumentRef{*context->attachment, std::string(model::name_in_label(context->label))});
  }
  scan_markers(context->text, refs);
  return refs;
}

}  // namespace ramifex::context
