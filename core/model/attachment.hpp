#pragma once
// One entry of a canvas's attachments index: an imported file stored in its own folder
// under "attachments", with how the extraction of its text ended.
#include <cstdint>
#include <string>
#include <variant>

#include "core/attachments/kinds.hpp"
#include "core/text/instant.hpp"

namespace ramifex::model {

// How extracting a file's text ended; an image has no text and counts as ok.
struct TextStatus {
  struct Ok {
    bool operator==(const Ok&) const = default;
  };
  struct Empty {
    bool operator==(const Empty&) const = default;
  };
  struct Failed {
    std::string reason;  // a short lower-case phrase for the user
    bool operator==(const Failed&) const = default;
  };

  std::variant<Ok, Empty, Failed> value;

  static TextStatus ok() { return TextStatus{Ok{}}; }
  static TextStatus empty() { return TextStatus{Empty{}}; }
  static TextStatus failed(std::string reason) { return TextStatus{Failed{std::move(reason)}}; }
  bool is_failed() const { return std::holds_alternative<Failed>(value); }

  bool operator==(const TextStatus&) const = default;
};

struct AttachmentMeta {
  std::string id;    // "a-" and 16 hex digits of the content's SHA-256; names the folder
  std::string name;  // the stored file's name inside the folder
  attachments::AttachmentKind kind = attachments::AttachmentKind::Text;
  std::string media_type;
  std::uint64_t size = 0;
  TextStatus text;
  std::uint64_t text_chars = 0;  // scalar values of the extracted text
  text::Instant added_at;

  bool operator==(const AttachmentMeta&) const = default;
};

}  // namespace ramifex::model
