#pragma once
// The identifier an attachment takes from its content, so that the same bytes are stored once
// whatever the file was called.
#include <string>
#include <string_view>

namespace ramifex::attachments {

// "a-" and the first 8 bytes of the content's SHA-256 as 16 lower-case hexadecimal digits.
std::string attachment_id_of(std::string_view content);

}  // namespace ramifex::attachments
