// A new program file made beside the running one and put in its place by one rename: the
// path runs either the whole old or the whole new program, never a part. The running process
// keeps its old file until it restarts.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace ramifex::updater {

class ProgramReplacement {
 public:
  // Removes leftovers of earlier attempts (".ramifex-update.*" beside `program`) and makes
  // ".ramifex-update.{pid}.part" there, never through a link. Fails when the folder cannot be
  // written, so nothing is fetched for a program the user cannot replace.
  static std::expected<ProgramReplacement, std::string> begin(const std::filesystem::path& program);

  ProgramReplacement(ProgramReplacement&& other) noexcept;
  ProgramReplacement& operator=(ProgramReplacement&&) = delete;
  // Removes the temporary unless it was committed.
  ~ProgramReplacement();

  std::expected<void, std::string> write(std::string_view bytes);
  // Gives the temporary the program's permission bits, syncs it, renames it over the program
  // and syncs the folder. Nothing in it can be cancelled: once called it runs to its end.
  std::expected<void, std::string> commit();

  const std::filesystem::path& temporary() const { return temporary_; }

 private:
  ProgramReplacement(std::filesystem::path program, std::filesystem::path temporary, int fd)
      : program_(std::move(program)), temporary_(std::move(temporary)), fd_(fd) {}
  void discard();

  std::filesystem::path program_;
  std::filesystem::path temporary_;
  int fd_ = -1;
  bool committed_ = false;
};

inline constexpr std::string_view kLeftoverPrefix = ".ramifex-update.";

}  // namespace ramifex::updater
