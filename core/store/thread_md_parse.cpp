// Reading the thread file back: the fixed order of checks, each with its own text.
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "core/json/anchor.hpp"
#include "core/json/decode.hpp"
#include "core/model/ids.hpp"
#include "core/text/quoted.hpp"
#include "core/store/thread_md.hpp"
#include "core/store/thread_md_lines.hpp"

namespace ramifex::store {

using model::Thread;

namespace {

constexpr std::string_view MISSING_FRONTMATTER = "missing frontmatter: file must start with a --- line";
constexpr std::string_view FRONTMATTER_NOT_CLOSED = "frontmatter is not closed by a --- line";
constexpr std::string_view NAMED_BY_USER_NOT_BOOLEAN = "namedByUser must be true or false";
constexpr std::string_view BLOCK_BEFORE_MESSAGE = "block marker before any message marker";
constexpr std::string_view FRONTMATTER_FENCE = "---";
constexpr std::string_view HEADING_PREFIX = "### ";

std::string missing_string_field(std::string_view key) {
  return fmt::format("frontmatter is missing string field {}", key);
}

using Failure = std::unexpected<std::string>;

// Lines of the text, CR LF read as LF; a final line feed ends the last line and opens none.
std::vector<std::string_view> split_lines(std::string_view text, std::string& normalised) {
  // The returned views point into `normalised` if the text has a CR LF, and otherwise into `text`,
  // so the caller must keep both alive and unchanged while it uses the lines. A CR without an LF
  // after it is kept.
  if (text.find("\r\n") != std::string_view::npos) {
    normalised.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
      normalised.push_back(text[i]);
    }
    text = normalised;
  }
  std::vector<std::string_view> lines;
  std::size_t at = 0;
  while (true) {
    const std::size_t lf = text.find('\n', at);
    if (lf == std::string_view::npos) {
      lines.push_back(text.substr(at));
      break;
    }
    lines.push_back(text.substr(at, lf - at));
    at = lf + 1;
  }
  // The loop has pushed at least one line, so back() is valid. "a\n" was split into "a" and an
  // empty line and loses the latter; "a\n\n" keeps one empty line; an empty text ends up with no
  // lines.
  if (lines.back().empty()) lines.pop_back();
  return lines;
}

struct FrontmatterEntry {
  // A view into the lines being parsed, so entries are usable only as long as that text.
  std::string_view key;
  json::Node value;
};

// The first entry of a key; later ones are never looked at.
const json::Node* first_value(const std::vector<FrontmatterEntry>& entries, std::string_view key) {
  for (const auto& entry : entries) {
    if (entry.key == key) return &entry.value;
  }
  return nullptr;
}

std::expected<std::string, std::string> string_field(const std::vector<FrontmatterEntry>& entries,
                                                     std::string_view key) {
  const json::Node* value = first_value(entries, key);
  // An absent key and a value of another type give the same message. An empty string is accepted.
  if (value == nullptr || !value->is_string()) return Failure(missing_string_field(key));
  return value->string;
}

json::Status read_usage(const json::Node& node, model::TokenUsage& out) {
  return json::read_record(node, "struct TokenUsage",
                           {json::required("inputTokens", out.input_tokens),
                            json::required("outputTokens", out.output_tokens),
                            json::optional("costUsd", out.cost_usd)});
}

// The fields of the frontmatter, checked in their fixed order.
std::expected<void, std::string> read_fields(const std::vector<FrontmatterEntry>& entries,
                                             Thread& thread) {
  // The checks run in this order wherever the lines stand in the file, which decides the message
  // when several fields are bad. Keys not looked up here are ignored, though their values had to
  // be valid JSON to get this far.
  auto id = string_field(entries, "id");
  if (!id) return Failure(id.error());
  if (!model::is_valid_id(*id, model::THREAD_PREFIX)) {
    return Failure(fmt::format("invalid thread id {}", text::debug_quoted(*id)));
  }
  thread.id = std::move(*id);

  auto created = string_field(entries, "created");
  if (!created) return Failure(created.error());
  auto instant = text::parse_rfc3339(*created);
  if (!instant) return Failure(fmt::format("bad created timestamp: {}", instant.error()));
  thread.created = *instant;

  // The parent, usage and namedByUser may be absent, which leaves the thread's initial values.
  // When present, a bad value fails the whole parse.
  if (const json::Node* parent = first_value(entries, "parent")) {
    model::Anchor anchor;
    if (auto status = json::read(*parent, anchor); !status) {
      return Failure(fmt::format("bad parent anchor: {}", status.error().text()));
    }
    thread.parent = std::move(anchor);
  }
  if (const json::Node* usage = first_value(entries, "usage")) {
    model::TokenUsage totals;
    if (auto status = read_usage(*usage, totals); !status) {
      return Failure(fmt::format("bad usage: {}", status.error().text()));
    }
    thread.usage = totals;
  }
  if (const json::Node* named = first_value(entries, "namedByUser")) {
    if (named->kind != json::Kind::boolean) return Failure(std::string(NAMED_BY_USER_NOT_BOOLEAN));
    thread.named_by_user = named->boolean;
  }
  // These three are required strings, checked after the optional fields. Each key is paired with a
  // pointer to the member it fills.
  for (auto [key, field] : {std::pair{"name", &thread.name},
                            std::pair{"description", &thread.description},
                            std::pair{"model", &thread.model}}) {
    auto value = string_field(entries, key);
    if (!value) return Failure(value.error());
    *field = std::move(*value);
  }
  return {};
}

// The body after the frontmatter: messages opened by message markers, blocks by block
// markers, every other line a line of the open block.
class BodyReader {
 public:
  // Feed it the body's lines in order through line(), then call end() once: a message is appended
  // only when the next one starts or end() is called, so without it the last message would be
  // lost. The vector must outlive the reader.
  explicit BodyReader(std::vector<model::Message>& messages) : messages_(messages) {}

  std::expected<void, std::string> line(std::string_view line) {
    // A line with this prefix is a marker or an error, never text; text that begins this way has
    // to carry a backslash.
    if (line.starts_with(MARKER_OPEN)) {
      auto marker = parse_marker_line(line);
      if (!marker) return Failure(fmt::format("malformed marker line: {}", text::debug_quoted(line)));
      if (auto* message = std::get_if<MessageMarker>(&*marker)) {
        // Closes the previous message, and its open block, before current_ is overwritten.
        finish_message(false);
        current_ = model::Message{std::move(message->id), message->role, message->created, {}};
        heading_pending_ = true;
        return {};
      }
      if (!current_) return Failure(std::string(BLOCK_BEFORE_MESSAGE));
      auto& block = std::get<BlockMarker>(*marker);
      // Cleared here too, in case the heading was deleted by hand: the block's first line may
      // itself begin with "### " and must then be kept as text.
      heading_pending_ = false;
      finish_block(false);
      block_ = OpenBlock{std::move(block.id), block.depth, {}};
      return {};
    }
    // Takes off the one backslash block_text added: "\<!-- rx:b" turns back into "<!-- rx:b".
    // Other lines that begin with a backslash fail the test and stay as they are.
    if (needs_marker_escape(line)) line.remove_prefix(1);
    if (heading_pending_) {
      heading_pending_ = false;
      if (line.starts_with(HEADING_PREFIX)) return {};
    }
    // Lines between a message marker and its first block marker, such as attached-file lines and
    // empty ones, find no open block and are dropped.
    if (block_) block_->lines.push_back(line);
    return {};
  }

  // No marker follows the last block, so the writer added no empty line after it; `true` keeps an
  // empty line there as part of the text.
  void end() { finish_message(true); }

 private:
  struct OpenBlock {
    std::string id;
    std::uint8_t depth = 0;
    // Views into the parsed text; they are joined into a string of their own when the block is
    // finished.
    std::vector<std::string_view> lines;
  };

  void finish_message(bool at_end) {
    // Lets the first message marker, and the end of a body without messages, call this without a
    // check of their own.
    if (!current_) return;
    // Must precede the move below, because the open block is still to be added to current_.
    finish_block(at_end);
    messages_.push_back(std::move(*current_));
    current_.reset();
  }

  // Needs current_ whenever a block is open. That holds because line() refuses a block marker
  // without a message, and finish_message closes the block before it resets the message.
  void finish_block(bool at_end) {
    if (!block_) return;
    auto& lines = block_->lines;
    // The writer puts an empty line before every marker. Only an empty line is dropped, so
    // a hand-edited file that lost it keeps the block's last line of text.
    if (!at_end && !lines.empty() && lines.back().empty()) lines.pop_back();
    std::string md;
    // Line feeds go between lines only, the reverse of block_text: "a" and an empty line give
    // "a\n", while a single empty line, or none at all, gives an empty text.
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (i > 0) md += '\n';
      md += lines[i];
    }
    current_->blocks.push_back({std::move(block_->id), std::move(md), block_->depth});
    block_.reset();
  }

  std::vector<model::Message>& messages_;
  std::optional<model::Message> current_;
  std::optional<OpenBlock> block_;
  bool heading_pending_ = false;
};

}  // namespace

std::expected<Thread, std::string> parse_thread_md(std::string_view text) {
  std::string normalised;
  // `normalised` must live as long as `lines`, and as long as the entries and the body reader
  // built from them.
  const std::vector<std::string_view> lines = split_lines(text, normalised);
  // Fences are compared as whole lines, so "--- " with a trailing space doesn't count.
  if (lines.empty() || lines.front() != FRONTMATTER_FENCE) {
    return Failure(std::string(MISSING_FRONTMATTER));
  }

  std::vector<FrontmatterEntry> entries;
  std::size_t next = 1;
  for (; next < lines.size() && lines[next] != FRONTMATTER_FENCE; ++next) {
    const std::string_view line = lines[next];
    // Splits at the first ": ", so a value may contain another: name: "a: b" has the key name and
    // the value "a: b". An empty line between the fences has no such pair and is an error.
    const std::size_t colon = line.find(": ");
    if (colon == std::string_view::npos) {
      return Failure(fmt::format("bad frontmatter line: {}", text::debug_quoted(line)));
    }
    const std::string_view key = line.substr(0, colon);
    auto value = json::parse(line.substr(colon + 2));
    if (!value) {
      return Failure(fmt::format("bad frontmatter value for {}: {}", key, value.error().text()));
    }
    entries.push_back({key, std::move(*value)});
  }
  // The loop ran off the end without meeting the closing fence.
  if (next == lines.size()) return Failure(std::string(FRONTMATTER_NOT_CLOSED));

  Thread thread;
  if (auto fields = read_fields(entries, thread); !fields) return Failure(fields.error());

  // The reader appends straight into the local thread. A fault in any later line returns only the
  // error, and the messages read so far go with the thread.
  BodyReader body(thread.messages);
  // Starts one past the closing fence, where `next` still stands.
  for (++next; next < lines.size(); ++next) {
    if (auto read = body.line(lines[next]); !read) return Failure(read.error());
  }
  body.end();
  return thread;
}

}  // namespace ramifex::store
