#include "core/attachments/xml_references.hpp"

#include <algorithm>
#include <cstdint>

#include "core/attachments/char_references.hpp"

namespace ramifex::attachments {

namespace {

bool is_xml_char(std::uint32_t value) {
  return value == 0x9 || value == 0xA || value == 0xD || (value >= 0x20 && value <= 0xD7FF) ||
         (value >= 0xE000 && value <= 0xFFFD) || (value >= 0x10000 && value < kPastLastCodePoint);
}

// Only a reference written as XML writes one is taken out: one that is not (an "X", no ";")
// stays for the parser to report, as it would have.
std::optional<std::string_view> refused_reference(const NumericReference& reference) {
  if (!reference.terminated || reference.hex_marker == 'X' || is_xml_char(reference.value)) {
    return std::nullopt;
  }
  return "";
}

// One past the first `close` at or after `from`, or the end of the text.
std::size_t past(std::string_view xml, std::size_t from, std::string_view close) {
  const std::size_t at = xml.find(close, from);
  return at == std::string_view::npos ? xml.size() : at + close.size();
}

// One past the document type declaration starting at `at`: a ">" inside a quoted literal, a
// comment, a processing instruction or the internal subset does not end it.
std::size_t past_declaration(std::string_view xml, std::size_t at) {
  bool in_subset = false;
  for (std::size_t i = at + 2; i < xml.size();) {
    const std::string_view rest = xml.substr(i);
    if (rest.starts_with("<!--")) {
      i = past(xml, i + 4, "-->");
    } else if (rest.starts_with("<?")) {
      i = past(xml, i + 2, "?>");
    } else if (rest[0] == '"' || rest[0] == '\'') {
      i = past(xml, i + 1, rest.substr(0, 1));
    } else if (rest[0] == '>' && !in_subset) {
      return i + 1;
    } else {
      if (rest[0] == '[') in_subset = true;
      if (rest[0] == ']') in_subset = false;
      ++i;
    }
  }
  return xml.size();
}

// One past the tag starting at `at`, its attribute values rewritten on the way.
std::size_t past_tag(ReferenceRewrite& references, std::string_view xml, std::size_t at) {
  for (std::size_t i = at + 1; i < xml.size();) {
    const std::size_t mark = xml.find_first_of("\"'>", i);
    if (mark == std::string_view::npos) break;
    if (xml[mark] == '>') return mark + 1;
    const std::size_t close = std::min(xml.find(xml[mark], mark + 1), xml.size());
    references.rewrite(mark + 1, close, &refused_reference);
    i = close + 1;
  }
  return xml.size();
}

}  // namespace

std::string_view without_refused_references(std::string_view xml, std::string& storage) {
  ReferenceRewrite references(xml, storage);
  for (std::size_t at = 0; at < xml.size();) {
    const std::size_t open = std::min(xml.find('<', at), xml.size());
    references.rewrite(at, open, &refused_reference);
    const std::string_view markup = xml.substr(open);
    if (markup.empty()) break;
    if (markup.starts_with("<!--")) {
      at = past(xml, open + 4, "-->");
    } else if (markup.starts_with("<![CDATA[")) {
      at = past(xml, open + 9, "]]>");
    } else if (markup.starts_with("<?")) {
      at = past(xml, open + 2, "?>");
    } else if (markup.starts_with("<!")) {
      at = past_declaration(xml, open);
    } else {
      at = past_tag(references, xml, open);
    }
  }
  return references.result();
}

}  // namespace ramifex::attachments
