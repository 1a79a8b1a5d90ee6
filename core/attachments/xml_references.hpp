#pragma once
// XML 1.0 refuses a reference to a character outside its character set (a control character
// other than tab, line feed and carriage return; a surrogate; U+FFFE, U+FFFF; anything past
// U+10FFFF), and a parser then fails the whole document. Taking such references out first keeps
// the text around them.
#include <string>
#include <string_view>

namespace ramifex::attachments {

// The document with each refused reference in its character data and attribute values taken
// out; `storage` holds the text when any is. Comments, character data sections, processing
// instructions and the document type declaration stay as they are, so the document stays
// exactly as well-formed as it was but for those references.
std::string_view without_refused_references(std::string_view xml, std::string& storage);

}  // namespace ramifex::attachments
