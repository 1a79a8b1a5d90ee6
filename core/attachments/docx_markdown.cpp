#include "core/attachments/docx_markdown.hpp"

#include <expat.h>
#include <fmt/format.h>
#include <zip.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "core/attachments/markdown_table.hpp"
#include "core/attachments/xml_references.hpp"
#include "core/text/utf8.hpp"
#include "core/text/white_space.hpp"

namespace ramifex::attachments {
namespace {

constexpr const char* kMainPart = "word/document.xml";

// Word's lists have nine levels (0 to 8); a crafted deeper level must not turn into
// megabytes of indentation.
constexpr std::uint64_t kDeepestListLevel = 8;

struct ZipCloser {
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct ZipFileCloser {
  void operator()(zip_file_t* file) const { zip_fclose(file); }
};

// The bytes of the main document part, read through the size limit.
std::expected<std::string, std::string> read_main_part(std::string_view bytes) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
  if (source == nullptr) {
    std::string reason = zip_error_strerror(&error);
    zip_error_fini(&error);
    return std::unexpected(std::move(reason));
  }
  std::unique_ptr<zip_t, ZipCloser> archive(zip_open_from_source(source, ZIP_RDONLY, &error));
  if (!archive) {
    zip_source_free(source);
    std::string reason = zip_error_strerror(&error);
    zip_error_fini(&error);
    return std::unexpected(std::move(reason));
  }
  zip_error_fini(&error);

  const zip_int64_t index = zip_name_locate(archive.get(), kMainPart, ZIP_FL_ENC_RAW);
  if (index < 0) return std::unexpected(std::string(kDocxPartMissing));
  zip_stat_t stat;
  zip_stat_init(&stat);
  if (zip_stat_index(archive.get(), index, 0, &stat) == 0 && (stat.valid & ZIP_STAT_SIZE) &&
      stat.size > kDocxPartLimit) {
    return std::unexpected(std::string(kDocxTooLarge));
  }
  std::unique_ptr<zip_file_t, ZipFileCloser> file(zip_fopen_index(archive.get(), index, 0));
  if (!file) return std::unexpected(std::string(zip_strerror(archive.get())));

  // One byte past the limit tells a part of exactly the limit from a larger one.
  std::string part;
  part.resize((stat.valid & ZIP_STAT_SIZE) ? std::size_t(stat.size) + 1 : 1 << 16);
  std::size_t filled = 0;
  while (filled <= kDocxPartLimit) {
    if (filled == part.size()) part.resize(std::min(part.size() * 2, kDocxPartLimit + 1));
    const zip_int64_t got = zip_fread(file.get(), part.data() + filled, part.size() - filled);
    if (got < 0) return std::unexpected(std::string(zip_file_strerror(file.get())));
    if (got == 0) break;
    filled += std::size_t(got);
  }
  if (filled > kDocxPartLimit) return std::unexpected(std::string(kDocxTooLarge));
  part.resize(filled);
  return part;
}

// Why the part is not strict UTF-8, or nothing when it is.
std::optional<std::string> utf8_error(std::string_view bytes) {
  for (std::size_t offset = 0; offset < bytes.size();) {
    const text::DecodedScalar step = text::decode_scalar(bytes, offset);
    if (step.valid) {
      offset += step.length;
      continue;
    }
    const auto lead = static_cast<unsigned char>(bytes[offset]);
    if (offset + step.length == bytes.size() && lead >= 0xC2 && lead <= 0xF4) {
      return fmt::format("incomplete utf-8 byte sequence from index {}", offset);
    }
    return fmt::format("invalid utf-8 sequence of {} bytes from index {}", step.length, offset);
  }
  return std::nullopt;
}

// A whole number written as decimal digits with one optional leading "+".
std::optional<std::uint64_t> parse_whole_number(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

const char* attribute(const char** attributes, std::string_view name) {
  for (const char** at = attributes; *at != nullptr; at += 2) {
    if (name == at[0]) return at[1];
  }
  return nullptr;
}

// "Heading1" to "Heading6" give a heading level; every other style gives none.
std::optional<int> heading_level(const char* style) {
  if (style == nullptr) return std::nullopt;
  std::string_view value(style);
  if (!value.starts_with("Heading")) return std::nullopt;
  const auto level = parse_whole_number(value.substr(7));
  if (!level || *level < 1 || *level > 6) return std::nullopt;
  return int(*level);
}

struct Paragraph {
  std::string text;
  std::optional<int> heading;
  std::optional<std::uint64_t> list_level;
  bool in_table = false;  // its text goes to the cell being read
};

class DocxConverter {
 public:
  DocxConverter() : parser_(XML_ParserCreate("UTF-8")) {}
  ~DocxConverter() {
    if (parser_ != nullptr) XML_ParserFree(parser_);
  }
  DocxConverter(const DocxConverter&) = delete;
  DocxConverter& operator=(const DocxConverter&) = delete;

  std::expected<std::string, std::string> convert(std::string_view xml) {
    if (parser_ == nullptr) return std::unexpected(std::string("out of memory"));
    XML_SetUserData(parser_, this);
    XML_SetElementHandler(parser_, &DocxConverter::on_start, &DocxConverter::on_end);
    XML_SetCharacterDataHandler(parser_, &DocxConverter::on_text);
    XML_SetCdataSectionHandler(parser_, &DocxConverter::on_cdata_start,
                               &DocxConverter::on_cdata_end);
    // A default handler stops the expansion of entities declared in the document, so a
    // named entity other than the five of XML adds nothing; an unread outside DTD keeps
    // an undeclared one from being an error.
    XML_SetDefaultHandler(parser_, [](void*, const XML_Char*, int) {});
    XML_UseForeignDTD(parser_, XML_TRUE);

    if (XML_Parse(parser_, xml.data(), int(xml.size()), XML_FALSE) == XML_STATUS_ERROR) {
      return std::unexpected(parse_error());
    }
    if (XML_Parse(parser_, nullptr, 0, XML_TRUE) == XML_STATUS_ERROR && !ends_open()) {
      return std::unexpected(parse_error());
    }
    std::string out;
    for (const std::string& block : blocks_) {
      if (!out.empty()) out += "\n\n";
      out += block;
    }
    return out;
  }

 private:
  // Content still open when the document ends is dropped rather than refused.
  bool ends_open() const {
    switch (XML_GetErrorCode(parser_)) {
      case XML_ERROR_NO_ELEMENTS:
      case XML_ERROR_UNCLOSED_TOKEN:
      case XML_ERROR_PARTIAL_CHAR:
      case XML_ERROR_UNCLOSED_CDATA_SECTION:
        return true;
      default:
        return false;
    }
  }

  std::string parse_error() const {
    return fmt::format("ill-formed document: {} at line {}, column {}",
                       XML_ErrorString(XML_GetErrorCode(parser_)),
                       XML_GetCurrentLineNumber(parser_), XML_GetCurrentColumnNumber(parser_) + 1);
  }

  static void on_start(void* self, const XML_Char* name, const XML_Char** attributes) {
    auto* converter = static_cast<DocxConverter*>(self);
    if (converter->skipped_depth_ > 0 || converter->starts_skipped(name)) {
      ++converter->skipped_depth_;
      return;
    }
    converter->start(name, attributes);
  }
  static void on_end(void* self, const XML_Char* name) {
    auto* converter = static_cast<DocxConverter*>(self);
    if (converter->skipped_depth_ > 0) {
      --converter->skipped_depth_;
      return;
    }
    // The parser reports an empty element as a start and an end of no bytes.
    converter->end(name, XML_GetCurrentByteCount(converter->parser_) == 0);
  }
  static void on_text(void* self, const XML_Char* text, int length) {
    auto* converter = static_cast<DocxConverter*>(self);
    if (converter->skipped_depth_ > 0 || !converter->in_text_ || converter->in_cdata_) return;
    if (!converter->paragraphs_.empty()) converter->paragraphs_.back().text.append(text, length);
  }

  // Word and LibreOffice write a text box twice: as a drawing in the first choice and as
  // VML in the fallback. Only one copy is read: the first choice, else the fallback.
  bool starts_skipped(std::string_view name) {
    if (alternatives_.empty() || (name != "mc:Choice" && name != "mc:Fallback")) return false;
    if (alternatives_.back()) return true;
    alternatives_.back() = true;
    return false;
  }
  static void on_cdata_start(void* self) { static_cast<DocxConverter*>(self)->in_cdata_ = true; }
  static void on_cdata_end(void* self) { static_cast<DocxConverter*>(self)->in_cdata_ = false; }

  void start(std::string_view name, const char** attributes) {
    Paragraph* paragraph = paragraphs_.empty() ? nullptr : &paragraphs_.back();
    if (name == "w:p") {
      // A paragraph inside a paragraph sits in a text box: what the outer one holds so far
      // goes first, and the outer one goes on after the box.
      if (paragraph != nullptr) flush_paragraph(*paragraph);
      paragraphs_.emplace_back().in_table = table_depth_ > 0;
    } else if (name == "w:t") {
      in_text_ = true;
    } else if (name == "w:br" || name == "w:cr") {
      if (paragraph != nullptr) paragraph->text += '\n';
    } else if (name == "w:tab") {
      if (paragraph != nullptr && !in_tab_stops_) paragraph->text += '\t';
    } else if (name == "w:tabs") {
      in_tab_stops_ = true;
    } else if (name == "w:pStyle") {
      if (paragraph != nullptr) paragraph->heading = heading_level(attribute(attributes, "w:val"));
    } else if (name == "w:numPr") {
      if (paragraph != nullptr && !paragraph->list_level) paragraph->list_level = 0;
    } else if (name == "w:ilvl") {
      const char* value = attribute(attributes, "w:val");
      if (paragraph != nullptr) {
        paragraph->list_level =
            std::min(value ? parse_whole_number(value).value_or(0) : 0, kDeepestListLevel);
      }
    } else if (name == "w:tbl") {
      if (paragraph != nullptr) flush_paragraph(*paragraph);  // a table in a text box
      if (table_depth_++ == 0) rows_.clear();
    } else if (name == "mc:AlternateContent") {
      alternatives_.push_back(false);
    } else if (table_depth_ == 1 && name == "w:tr") {
      row_.clear();
    } else if (table_depth_ == 1 && name == "w:tc") {
      cell_.clear();
    }
    // The rows and cells of a table inside a cell leave the outer row and cell alone: their
    // paragraphs join the outer cell's.
  }

  // An empty element runs only its start, except where its end undoes the start: the
  // text and tab-stop flags, and a table, whose depth would otherwise stay raised and
  // swallow the rest of the document.
  void end(std::string_view name, bool empty_element) {
    if (name == "w:t") {
      in_text_ = false;
    } else if (name == "w:tabs") {
      in_tab_stops_ = false;
    } else if (name == "w:tbl") {
      end_table();
    } else if (name == "w:p") {
      close_paragraph();
    } else if (name == "mc:AlternateContent") {
      if (!alternatives_.empty()) alternatives_.pop_back();
    } else if (empty_element || table_depth_ != 1) {
      return;
    } else if (name == "w:tr") {
      rows_.push_back(std::move(row_));
      row_.clear();
    } else if (name == "w:tc") {
      row_.push_back(finish_cell());
    }
  }

  void end_table() {
    if (table_depth_ == 0 || --table_depth_ > 0) return;
    if (!rows_.empty()) blocks_.push_back(render_markdown_table(rows_));
    rows_.clear();
  }

  std::string finish_cell() {
    std::string joined;
    for (const std::string& text : cell_) {
      if (!joined.empty()) joined += ' ';
      joined += text;
    }
    std::string escaped;
    for (const char c : joined) {
      if (c == '|') escaped += '\\';
      escaped += c;
    }
    cell_.clear();
    return escaped;
  }

  void close_paragraph() {
    if (paragraphs_.empty()) return;
    flush_paragraph(paragraphs_.back());
    paragraphs_.pop_back();
  }

  // Adds what the paragraph holds as a block, or to the cell of the table it is in, and
  // empties its text; its heading and list level stay for what follows.
  void flush_paragraph(Paragraph& paragraph) {
    const std::string_view trimmed = text::trim(paragraph.text);
    if (paragraph.in_table) {
      if (!trimmed.empty()) {
        std::string flat(trimmed);
        std::ranges::replace(flat, '\n', ' ');
        cell_.push_back(std::move(flat));
      }
    } else if (!trimmed.empty()) {
      if (const auto level = paragraph.heading) {
        blocks_.push_back(fmt::format("{} {}", std::string(std::size_t(*level), '#'), trimmed));
      } else if (const auto list = paragraph.list_level) {
        blocks_.push_back(fmt::format("{}- {}", std::string(2 * *list, ' '), trimmed));
      } else {
        blocks_.emplace_back(text::trim_end(paragraph.text));
      }
    }
    paragraph.text.clear();
  }

  XML_Parser parser_;
  std::vector<std::string> blocks_;
  // The open paragraphs: more than one only while a text box is read.
  std::vector<Paragraph> paragraphs_;
  bool in_text_ = false;
  bool in_cdata_ = false;
  bool in_tab_stops_ = false;
  // Per open mc:AlternateContent: whether one of its copies has been read.
  std::vector<bool> alternatives_;
  std::size_t skipped_depth_ = 0;  // inside a copy that is not read
  std::size_t table_depth_ = 0;
  std::vector<TableRow> rows_;
  TableRow row_;
  std::vector<std::string> cell_;
};

}  // namespace

std::expected<std::string, std::string> extract_docx(std::string_view bytes) {
  auto part = read_main_part(bytes);
  if (!part) return std::unexpected(std::move(part.error()));
  if (auto invalid = utf8_error(*part)) return std::unexpected(std::move(*invalid));
  std::string storage;
  return DocxConverter().convert(without_refused_references(*part, storage));
}

}  // namespace ramifex::attachments
