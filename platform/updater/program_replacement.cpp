#include "platform/updater/program_replacement.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include <fmt/format.h>

namespace ramifex::updater {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kCannotReplace = "Ramifex can't replace its program at {}: {}";

std::string errno_text(int error) { return std::strerror(error); }

void remove_leftovers(const fs::path& folder) {
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    if (entry.path().filename().string().starts_with(kLeftoverPrefix)) fs::remove(entry.path(), error);
  }
}

}  // namespace

std::expected<ProgramReplacement, std::string> ProgramReplacement::begin(const fs::path& program) {
  const fs::path folder = program.parent_path();
  remove_leftovers(folder);
  const fs::path temporary = folder / fmt::format("{}{}.part", kLeftoverPrefix, ::getpid());
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return std::unexpected(fmt::format(fmt::runtime(kCannotReplace), program.string(), errno_text(errno)));
  return ProgramReplacement(program, temporary, fd);
}

ProgramReplacement::ProgramReplacement(ProgramReplacement&& other) noexcept
    : program_(std::move(other.program_)),
      temporary_(std::move(other.temporary_)),
      fd_(std::exchange(other.fd_, -1)),
      committed_(std::exchange(other.committed_, true)) {}

ProgramReplacement::~ProgramReplacement() { discard(); }

void ProgramReplacement::discard() {
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
  if (!committed_) ::unlink(temporary_.c_str());
  committed_ = true;
}

std::expected<void, std::string> ProgramReplacement::write(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd_, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(fmt::format("Couldn't write the update: {}", errno_text(errno)));
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

std::expected<void, std::string> ProgramReplacement::commit() {
  auto failed = [this](std::string_view step) {
    std::string text = fmt::format("Couldn't install the update ({}): {}", step, errno_text(errno));
    discard();
    return std::unexpected(std::move(text));
  };
  struct stat current {};
  if (::stat(program_.c_str(), &current) != 0) return failed("program");
  if (::fchmod(fd_, current.st_mode & 07777) != 0) return failed("permissions");
  if (::fsync(fd_) != 0) return failed("sync");
  if (::close(std::exchange(fd_, -1)) != 0) return failed("close");
  if (::rename(temporary_.c_str(), program_.c_str()) != 0) return failed("rename");
  committed_ = true;
  const int folder = ::open(program_.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    ::fsync(folder);
    ::close(folder);
  }
  return {};
}

}  // namespace ramifex::updater
