#pragma once
// Writes small canvas folders from literal text, one file at a time, so a test shows the
// bytes it starts from; and opens a canvas, failing the test when it does not open.
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/model/canvas.hpp"

namespace ramifex::testing {

// One thread's two files: a message of blocks with the given ids, a parent anchor, and the
// notes text (empty notes unless given).
struct ThreadFiles {
  std::string id;
  std::vector<std::string> block_ids;
  std::optional<std::pair<std::string, std::string>> parent{};  // thread id, block id
  std::string notes{};

  std::string md_text() const;
  std::string notes_text() const;
};

inline constexpr std::string_view EMPTY_NOTES =
    R"({"comments":[],"marks":[],"merges":[],"deliveries":{},"inherited":[]})";

class CanvasFolderBuilder {
 public:
  explicit CanvasFolderBuilder(std::filesystem::path folder) : folder_(std::move(folder)) {}

  CanvasFolderBuilder& name(std::string name);
  CanvasFolderBuilder& format(unsigned format);
  // Lists the thread in threadOrder and writes both its files.
  CanvasFolderBuilder& thread(ThreadFiles files);
  // Lists an id in threadOrder without writing any file.
  CanvasFolderBuilder& listed(std::string id);
  // Any file, relative to the canvas folder; replaces what the builder would write there.
  CanvasFolderBuilder& file(std::string relative, std::string bytes);
  // Leaves out a file the builder would write ("shelf.json", "threads/{id}.json", ...).
  CanvasFolderBuilder& without(std::string relative);

  std::string manifest_text() const;
  const std::filesystem::path& write() const;

 private:
  std::filesystem::path folder_;
  std::string name_ = "Test";
  unsigned format_ = 2;
  std::vector<std::string> order_;
  std::map<std::string, std::string> files_;
  std::vector<std::string> left_out_;
};

// A thread id made from a short tag: "t_" and the tag padded with "0" to 12 characters.
std::string thread_id(std::string_view tag);
std::string block_id(std::string_view tag);

model::Canvas open_or_fail(const std::filesystem::path& folder);

}  // namespace ramifex::testing
