/*
 * Turns a `ResumeState` into JSON and back, and carries it across a restart as a file in the data
 * folder. The file and the page's form share one encoder and differ only in style and the closing
 * line break. Saving goes through a temporary file, and taking tries to delete the file before
 * judging what it held.
 */
#include "app/update/resume_state.hpp"

#include <unistd.h>

#include <fmt/format.h>

#include "core/json/anchor.hpp"
#include "core/json/decode.hpp"
#include "core/json/stream_writer.hpp"
#include "core/store/atomic_write.hpp"
#include "core/store/file_read.hpp"
#include "core/text/utf8.hpp"

namespace ramifex::app {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kSaveFailed = "Couldn't save your place: {}";

// Missing optionals are written as null, so the four keys appear in the same order whatever the
// state holds. Invalid UTF-8 is replaced, not refused: odd bytes in a draft don't stop the save.
std::string encode(const ResumeState& state, json::StreamWriter::Style style) {
  std::string text;
  json::StreamWriter out(text, style);
  out.begin_object();
  out.key("forVersion");
  out.string(text::decode_utf8_lossy(state.for_version));
  out.key("canvasPath");
  if (state.canvas_path) {
    out.string(text::decode_utf8_lossy(*state.canvas_path));
  } else {
    out.null();
  }
  out.key("drafts");
  out.begin_object();
  for (const auto& [thread_id, draft] : state.drafts) {
    out.key(text::decode_utf8_lossy(thread_id));
    out.string(text::decode_utf8_lossy(draft));
  }
  out.end_object();
  out.key("commenting");
  if (state.commenting) {
    json::anchor_to_json(*state.commenting, out);
  } else {
    out.null();
  }
  out.end_object();
  return text;
}

json::Status read_anchor(const json::Node& node, model::Anchor& out) { return json::read(node, out); }

}  // namespace

std::string resume_file_text(const ResumeState& state) {
  return encode(state, json::StreamWriter::Style::Pretty) + "\n";
}

std::string resume_state_json(const ResumeState& state) { return encode(state, json::StreamWriter::Style::Compact); }

std::optional<ResumeState> parse_resume_state(std::string_view text) {
  auto node = json::parse(text);
  if (!node) return std::nullopt;
  ResumeState state;
  // A failed read may leave `state` partly filled, so it is dropped whole.
  auto read = json::read_record(*node, "struct ResumeState",
                                {json::required("forVersion", state.for_version),
                                 json::optional("canvasPath", state.canvas_path),
                                 json::required("drafts", state.drafts),
                                 json::optional("commenting", state.commenting, read_anchor)});
  if (!read) return std::nullopt;
  return state;
}

std::expected<void, std::string> save_resume_state(const fs::path& data_folder, const ResumeState& state) {
  const fs::path target = data_folder / kResumeFile;
  // The process id keeps two processes saving at once from sharing a temporary: process 4242
  // writes "resume.json.4242.tmp".
  const fs::path temporary = data_folder / fmt::format("{}.{}.tmp", kResumeFile, ::getpid());
  std::error_code error;
  fs::create_directories(data_folder, error);
  if (error) return std::unexpected(fmt::format(fmt::runtime(kSaveFailed), error.message()));
  auto written = store::write_atomic(target, temporary, resume_file_text(state));
  if (!written) {
    // The outcome of this removal is ignored; the caller is told why the write failed.
    fs::remove(temporary, error);
    return std::unexpected(fmt::format(fmt::runtime(kSaveFailed), written.error().to_string()));
  }
  return {};
}

std::optional<ResumeState> take_resume_state(const fs::path& data_folder, std::string_view running_version) {
  const fs::path file = data_folder / kResumeFile;
  auto text = store::read_text_file(file);
  std::error_code error;
  // Removed before the text is checked, so a broken or outdated file goes too. A failed removal is
  // ignored and doesn't hold back the state.
  fs::remove(file, error);
  if (!text) return std::nullopt;
  auto state = parse_resume_state(*text);
  // A place saved for 1.5.0 is dropped if 1.4.0 is what starts.
  if (!state || state->for_version != running_version) return std::nullopt;
  return state;
}

}  // namespace ramifex::app
