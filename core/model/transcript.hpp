#pragma once
// Turns as text: each turn written as a small tagged element, for the providers that send a
// context turn as the text of a user message.
#include <string>
#include <string_view>

#include "core/model/turn.hpp"

namespace ramifex::model {

// The name inside a document label: the text between the quotes of `Document "{}"`, or the
// whole label when it has another form.
std::string_view name_in_label(std::string_view label);

// "<user>\n{}\n</user>", "<assistant>\n{}\n</assistant>" or `<context label="{}">\n{}\n</context>`.
// A context turn with an attachment and no text carries the attachment marker
// (U+0001 "att:{id}:{name}" U+0001) in place of the text, so it still names its document.
std::string render_turn(const model::Turn& turn);

}  // namespace ramifex::model
