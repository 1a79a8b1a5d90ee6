#pragma once
// A temporary folder for one test, removed with everything in it when the test ends.
#include <filesystem>
#include <string_view>

namespace ramifex::testing {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// Whole content of a file, or "" when it cannot be read.
std::string read_file(const std::filesystem::path& path);
// Creates the parent folders and writes the bytes; fails the test on error.
void write_file(const std::filesystem::path& path, std::string_view bytes);

}  // namespace ramifex::testing
