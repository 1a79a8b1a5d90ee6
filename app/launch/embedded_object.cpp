/*
 * Loads a shared object that sits in a section of the running executable and looks up one symbol
 * in it. The program file is opened through /proc/self/exe, its section table gives the object's
 * offset and size, those bytes are copied into a memory file, and the dynamic loader opens that
 * file through its /proc/self/fd path. The first step that fails ends the load, with its reason as
 * text.
 */
#include "app/launch/embedded_object.hpp"

#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/sendfile.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include <fmt/format.h>

#include "core/rt/unique_fd.hpp"

namespace ramifex::app {
namespace {

#ifndef MFD_EXEC
// Kernels that restrict executable memory files ask for this flag; older ones refuse it.
constexpr unsigned MFD_EXEC = 0x0010U;
#endif

struct Span {
  off_t offset = 0;
  std::size_t size = 0;
};

// Reads `errno`, so it has to be called before anything else can change that value.
std::string os_error(std::string_view what) { return fmt::format("{}: {}", what, std::strerror(errno)); }

// Fills the whole buffer or fails: pread may return fewer bytes than asked, hence the loop, and
// reaching the end of the file counts as failure.
bool read_at(int fd, void* out, std::size_t size, off_t offset) {
  auto* bytes = static_cast<char*>(out);
  while (size > 0) {
    const ssize_t got = ::pread(fd, bytes, size, offset);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    bytes += got;
    size -= std::size_t(got);
    offset += got;
  }
  return true;
}

// Where the named section lies in the ELF file open at `fd`.
std::expected<Span, std::string> find_section(int fd, std::string_view name) {
  Elf64_Ehdr header;
  // The last test also turns down a header that counts no sections, and it keeps the index into
  // `sections` below in range.
  if (!read_at(fd, &header, sizeof header, 0) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
      header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_shentsize != sizeof(Elf64_Shdr) ||
      header.e_shstrndx >= header.e_shnum) {
    return std::unexpected("the program is not a 64-bit ELF file");
  }
  std::vector<Elf64_Shdr> sections(header.e_shnum);
  if (!read_at(fd, sections.data(), sections.size() * sizeof(Elf64_Shdr), off_t(header.e_shoff))) {
    return std::unexpected("the program's section table can't be read");
  }
  const Elf64_Shdr& names = sections[header.e_shstrndx];
  std::string table(names.sh_size, '\0');
  if (!read_at(fd, table.data(), table.size(), off_t(names.sh_offset))) {
    return std::unexpected("the program's section names can't be read");
  }
  for (const Elf64_Shdr& section : sections) {
    // A NOBITS section has no bytes in the file to copy. The bound on `sh_name` keeps the name's
    // start inside the table, and the string's own terminator ends a last name that lacks one.
    if (section.sh_name >= table.size() || section.sh_type == SHT_NOBITS) continue;
    if (std::string_view(table.c_str() + section.sh_name) == name) {
      return Span{off_t(section.sh_offset), std::size_t(section.sh_size)};
    }
  }
  return std::unexpected(fmt::format("the program holds no {} section", name));
}

rt::UniqueFd memory_file() {
  int fd = ::memfd_create("ramifex-embedded", MFD_CLOEXEC | MFD_EXEC);
  if (fd < 0 && errno == EINVAL) fd = ::memfd_create("ramifex-embedded", MFD_CLOEXEC);
  return rt::UniqueFd(fd);
}

// The embedded object copied into a memory file, kernel to kernel: the copy never becomes
// part of this process's memory.
std::expected<rt::UniqueFd, std::string> copy_out(int program, Span span) {
  rt::UniqueFd out = memory_file();
  if (!out) return std::unexpected(os_error("memfd_create"));
  off_t offset = span.offset;
  std::size_t left = span.size;
  while (left > 0) {
    const ssize_t sent = ::sendfile(out.get(), program, &offset, left);
    if (sent < 0 && errno == EINTR) continue;
    if (sent < 0) return std::unexpected(os_error("sendfile"));
    if (sent == 0) return std::unexpected("the program ends inside its embedded object");
    // sendfile advances `offset` itself and may send less than asked, so only the remainder is
    // counted here: with 10 bytes left and 4 sent, the next call asks for 6.
    left -= std::size_t(sent);
  }
  return out;
}

}  // namespace

std::expected<void*, std::string> load_embedded_entry(std::string_view section, const char* entry) {
  const rt::UniqueFd program(::open("/proc/self/exe", O_RDONLY | O_CLOEXEC));
  if (!program) return std::unexpected(os_error("/proc/self/exe"));
  auto span = find_section(program.get(), section);
  if (!span) return std::unexpected(span.error());
  auto object = copy_out(program.get(), *span);
  if (!object) return std::unexpected(object.error());
  // Bound lazily like the libraries a program starts with; the mapping outlives the file.
  void* handle = ::dlopen(fmt::format("/proc/self/fd/{}", object->get()).c_str(), RTLD_LAZY | RTLD_LOCAL);
  if (handle == nullptr) return std::unexpected(std::string(::dlerror()));
  void* address = ::dlsym(handle, entry);
  if (address == nullptr) return std::unexpected(std::string(::dlerror()));
  // The handle is never closed, so the address stays valid until the process ends.
  return address;
}

}  // namespace ramifex::app
