#include "tests/support/canvas_folder_builder.hpp"

#include <algorithm>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "core/model/core_error.hpp"
#include "core/store/canvas_folder.hpp"
#include "tests/support/temp_dir.hpp"

namespace ramifex::testing {

namespace {

std::string padded_id(char prefix, std::string_view tag) {
  std::string id = fmt::format("{}_{}", prefix, tag);
  id.resize(14, '0');
  return id;
}

}  // namespace

std::string thread_id(std::string_view tag) { return padded_id('t', tag); }
std::string block_id(std::string_view tag) { return padded_id('b', tag); }

std::string ThreadFiles::md_text() const {
  std::string text = fmt::format(
      "---\nid: \"{}\"\nname: \"Thread\"\ndescription: \"\"\nmodel: \"echo:test\"\n", id);
  if (parent) {
    text += fmt::format("parent: {{\"threadId\":\"{}\",\"blockId\":\"{}\"}}\n", parent->first,
                        parent->second);
  }
  text += "created: \"2026-03-01T09:30:00Z\"\n---\n";
  if (block_ids.empty()) return text;
  text += "\n<!-- rx:msg m_000000000001 user 2026-03-01T09:30:00Z -->\n### You\n";
  for (const std::string& block : block_ids) {
    text += fmt::format("\n<!-- rx:b {} 0 -->\ntext of {}\n", block, block);
  }
  return text;
}

std::string ThreadFiles::notes_text() const {
  return notes.empty() ? std::string(EMPTY_NOTES) + "\n" : notes;
}

CanvasFolderBuilder& CanvasFolderBuilder::name(std::string name) {
  name_ = std::move(name);
  return *this;
}

CanvasFolderBuilder& CanvasFolderBuilder::format(unsigned format) {
  format_ = format;
  return *this;
}

CanvasFolderBuilder& CanvasFolderBuilder::thread(ThreadFiles files) {
  order_.push_back(files.id);
  files_.try_emplace(fmt::format("threads/{}.md", files.id), files.md_text());
  files_.try_emplace(fmt::format("threads/{}.json", files.id), files.notes_text());
  return *this;
}

CanvasFolderBuilder& CanvasFolderBuilder::listed(std::string id) {
  order_.push_back(std::move(id));
  return *this;
}

CanvasFolderBuilder& CanvasFolderBuilder::file(std::string relative, std::string bytes) {
  files_.insert_or_assign(std::move(relative), std::move(bytes));
  return *this;
}

CanvasFolderBuilder& CanvasFolderBuilder::without(std::string relative) {
  left_out_.push_back(std::move(relative));
  return *this;
}

std::string CanvasFolderBuilder::manifest_text() const {
  std::string order;
  std::string ui;
  for (const std::string& id : order_) {
    order += fmt::format("{}\"{}\"", order.empty() ? "" : ",", id);
    ui += fmt::format("{}\"{}\":{{\"color\":\"#2f80ed\",\"collapsed\":false}}", ui.empty() ? "" : ",",
                      id);
  }
  return fmt::format("{{\"format\":{},\"name\":\"{}\",\"threadOrder\":[{}],\"ui\":{{{}}}}}\n",
                     format_, name_, order, ui);
}

const std::filesystem::path& CanvasFolderBuilder::write() const {
  std::map<std::string, std::string> files = {
      {"ramifex.json", manifest_text()}, {"shelf.json", "[]\n"}, {"attachments.json", "[]\n"}};
  for (const auto& [relative, bytes] : files_) files.insert_or_assign(relative, bytes);
  for (const std::string& relative : left_out_) files.erase(relative);
  for (std::string_view sub : {"threads", "attachments", "outputs"}) {
    std::filesystem::create_directories(folder_ / sub);
  }
  for (const auto& [relative, bytes] : files) write_file(folder_ / relative, bytes);
  return folder_;
}

model::Canvas open_or_fail(const std::filesystem::path& folder) {
  auto canvas = store::open_canvas_folder(folder);
  if (!canvas) {
    std::string text = model::core_error_display(canvas.error());
    if (const auto* problems = std::get_if<model::CoreError::Problems>(&canvas.error().value)) {
      for (const model::Problem& problem : problems->list) {
        text += fmt::format("\n{}: {}", problem.file, problem.message);
      }
    }
    ADD_FAILURE() << "canvas did not open: " << text;
    return model::Canvas{};
  }
  return std::move(*canvas);
}

}  // namespace ramifex::testing
