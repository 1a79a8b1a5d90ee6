/*
 * Writes a conversation turn as tagged text and takes a document's bare name out of its label.
 * render_turn lets the variant pick the matching Renderer overload, and the context overload calls
 * name_in_label when it has to build an attachment marker.
 */
#include "core/model/transcript.hpp"

#include <fmt/format.h>

#include <variant>

namespace ramifex::model {
namespace {

constexpr std::string_view kDocumentLabelStart = "Document \"";

struct Renderer {
  std::string operator()(const model::Turn::User& turn) const {
    return fmt::format("<user>\n{}\n</user>", turn.text);
  }
  std::string operator()(const model::Turn::Assistant& turn) const {
    return fmt::format("<assistant>\n{}\n</assistant>", turn.text);
  }
  std::string operator()(const model::Turn::Context& turn) const {
    // Text wins over the attachment: a turn that has both is written with its text and no marker.
    if (turn.attachment && turn.text.empty()) {
      // The literal is split after \x01 because a hex escape takes in every hex digit that
      // follows, so the "a" of "att" would become part of the character.
      return fmt::format("<context label=\"{}\">\n\x01" "att:{}:{}\x01\n</context>", turn.label,
                         *turn.attachment, name_in_label(turn.label));
    }
    return fmt::format("<context label=\"{}\">\n{}\n</context>", turn.label, turn.text);
  }
};

}  // namespace

std::string_view name_in_label(std::string_view label) {
  // The size must exceed the opening part, or its own quote would pass for the closing one and the
  // length below would wrap round. `Document "a.md"` has 15 characters, 10 of them the opening,
  // which leaves the 4 of a.md.
  if (label.size() > kDocumentLabelStart.size() && label.starts_with(kDocumentLabelStart) &&
      label.ends_with('"')) {
    return label.substr(kDocumentLabelStart.size(),
                        label.size() - kDocumentLabelStart.size() - 1);
  }
  return label;
}

std::string render_turn(const model::Turn& turn) { return std::visit(Renderer{}, turn.value); }

}  // namespace ramifex::model
