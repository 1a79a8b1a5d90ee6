#include "core/engine/import_read.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include <fmt/format.h>

#include "core/attachments/attachment_folder.hpp"
#include "core/attachments/content_id.hpp"
#include "core/attachments/extract_file.hpp"
#include "core/attachments/folder_at.hpp"
#include "core/attachments/picked_file.hpp"
#include "core/rt/unique_fd.hpp"
#include "core/text/instant.hpp"
#include "core/text/utf8.hpp"
#include "core/text/white_space.hpp"

namespace ramifex::engine {

namespace {

namespace fs = std::filesystem;
using attachments::AttachmentKind;
using model::AttachmentMeta;
using model::IoError;

constexpr std::string_view kAttachmentsFolder = "attachments";

std::string io_text(const IoError& error) { return error.to_string(); }

// The accepted file as step 1 leaves it: what it is called and what it holds.
struct Source {
  std::string name;
  AttachmentKind kind = AttachmentKind::Text;
};

// Bytes read at a time, hashed while they are still in the cache.
constexpr std::size_t kReadPiece = 1024 * 1024;

// Asks for the content's memory in huge pages and has them made now, from here: a buffer of
// small pages that the kernel faults in while it copies a file into it costs many times the
// read and the hash over it (on virtual machines most of all).
void prepare_large_buffer(char* data, std::size_t size) {
  constexpr std::uintptr_t kHuge = 2 * 1024 * 1024;
  const auto begin = (reinterpret_cast<std::uintptr_t>(data) + kHuge - 1) & ~(kHuge - 1);
  const auto end = (reinterpret_cast<std::uintptr_t>(data) + size) & ~(kHuge - 1);
  if (end <= begin) return;
  ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
  for (std::uintptr_t page = begin; page < end; page += kHuge) *reinterpret_cast<volatile char*>(page) = 0;
}

struct Content {
  std::string bytes;
  std::string id;
};

// The whole content, one byte past the limit at most, of what is a regular file once open
// (a device or a FIFO could block or never end), with its identifier.
std::expected<Content, std::string> read_content(const fs::path& path, std::string_view name) {
  rt::UniqueFd file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!file) return std::unexpected(read_failed_message(name, io_text(IoError::from_errno(errno))));
  struct stat info {};
  if (::fstat(file.get(), &info) != 0) {
    return std::unexpected(read_failed_message(name, io_text(IoError::from_errno(errno))));
  }
  if (!S_ISREG(info.st_mode)) return std::unexpected(read_failed_message(name, kNotRegularFile));

  constexpr std::size_t kCap = attachments::MAX_ATTACHMENT_BYTES + 1;
  std::string content;
  attachments::ContentIdHasher hasher;
  std::size_t got = 0;
  std::optional<IoError> failure;
  bool at_end = false;
  std::size_t target = std::min<std::size_t>(static_cast<std::size_t>(info.st_size), kCap - 1) + 1;
  while (!at_end && !failure && got < kCap) {
    // A file that grows while it is read gets more room, up to the limit.
    if (got == content.size() && got > 0) target = std::min(content.size() * 2, kCap);
    content.resize_and_overwrite(target, [&](char* data, std::size_t size) {
      if (got == 0) prepare_large_buffer(data, size);
      while (got < size) {
        const ssize_t n = ::read(file.get(), data + got, std::min(size - got, kReadPiece));
        if (n < 0) {
          if (errno == EINTR) continue;
          failure = IoError::from_errno(errno);
          break;
        }
        if (n == 0) {
          at_end = true;
          break;
        }
        hasher.update(std::string_view(data + got, static_cast<std::size_t>(n)));
        got += static_cast<std::size_t>(n);
      }
      return got;
    });
  }
  if (failure) return std::unexpected(read_failed_message(name, io_text(*failure)));
  if (content.size() > attachments::MAX_ATTACHMENT_BYTES) {
    return std::unexpected(attachments::too_large_message(name));
  }
  return Content{std::move(content), hasher.finish()};
}

// Step 15: the text read back, for a file that seeds a thread.
ImportedFile with_text(const ReadInputs& inputs, AttachmentMeta meta) {
  ImportedFile imported{std::move(meta), std::nullopt};
  if (inputs.wants_text && std::holds_alternative<model::TextStatus::Ok>(imported.meta.text.value)) {
    imported.text = attachments::text_md_path(inputs.canvas_folder, imported.meta.id);
  }
  return imported;
}

std::string failed(std::string_view name, const IoError& error) {
  return attachments::file_error_message(name, error);
}

// "attachments/{id}" held open, when it is a real folder and not a link to one.
std::expected<rt::UniqueFd, IoError> open_attachment_folder(const fs::path& canvas, std::string_view id) {
  auto attachments_dir = attachments::open_real_folder(AT_FDCWD, canvas / kAttachmentsFolder);
  if (!attachments_dir) return std::unexpected(attachments_dir.error());
  return attachments::open_real_folder(attachments_dir->get(), std::string(id));
}

// Step 5: a record the canvas already holds for this content; a failed text is tried again.
ReadResult reuse(const ReadInputs& inputs, const ReadTools& tools, const AttachmentMeta& known) {
  if (!known.text.is_failed()) return with_text(inputs, known);
  auto stored = attachments::attachment_file_path(inputs.canvas_folder, known);
  if (!stored) return with_text(inputs, known);
  attachments::ExtractOutcome outcome = tools.extract(known.kind, *stored, inputs.closed);
  if (!attachments::is_text_file_name(known.name) && !outcome.status.is_failed()) {
    auto folder = open_attachment_folder(inputs.canvas_folder, known.id);
    if (!folder) return std::unexpected(failed(known.name, folder.error()));
    const std::string temporary = std::string(kTextTempPrefix) + attachments::random_hex64();
    auto written = attachments::write_new_file(folder->get(), temporary, outcome.text);
    if (written && ::renameat(folder->get(), temporary.c_str(), folder->get(),
                              std::string(attachments::TEXT_FILE_NAME).c_str()) != 0) {
      written = std::unexpected(IoError::from_errno(errno));
    }
    if (!written) {
      ::unlinkat(folder->get(), temporary.c_str(), 0);
      return std::unexpected(failed(known.name, written.error()));
    }
  }
  AttachmentMeta meta = known;
  meta.text = outcome.status;
  meta.text_chars = text::count_scalars(outcome.text);
  return with_text(inputs, std::move(meta));
}

// An assembly folder that is removed with everything in it unless it was moved into place.
class Assembly {
 public:
  Assembly(int parent, std::string name, rt::UniqueFd folder)
      : parent_(parent), name_(std::move(name)), folder_(std::move(folder)) {}
  Assembly(const Assembly&) = delete;
  Assembly& operator=(const Assembly&) = delete;
  ~Assembly() {
    folder_.reset();
    if (!placed_) attachments::remove_entry(parent_, name_);
  }

  int fd() const { return folder_.get(); }
  const std::string& name() const { return name_; }
  void placed() { placed_ = true; }

 private:
  int parent_;
  std::string name_;
  rt::UniqueFd folder_;
  bool placed_ = false;
};

// Step 8: a fresh folder of a random name; an existing one is a failure, never shared.
std::expected<std::unique_ptr<Assembly>, IoError> make_assembly(int attachments_dir) {
  std::string name = std::string(kAssemblyPrefix) + attachments::random_hex64();
  if (::mkdirat(attachments_dir, name.c_str(), 0777) != 0) return std::unexpected(IoError::from_errno(errno));
  auto folder = attachments::open_real_folder(attachments_dir, name);
  if (!folder) {
    attachments::remove_entry(attachments_dir, name);
    return std::unexpected(folder.error());
  }
  return std::make_unique<Assembly>(attachments_dir, std::move(name), std::move(*folder));
}

// A folder of this content that lost its "text.md" (an import cancelled while it was being
// extracted) gets the text this read made, so that it is described whole. A move that fails
// leaves the folder as it was.
void complete_existing_text(int attachments_dir, std::string_view id, const Assembly& assembly,
                            AttachmentKind kind) {
  auto existing = attachments::open_real_folder(attachments_dir, std::string(id));
  if (!existing) return;
  auto names = attachments::raw_entry_names(existing->get());
  if (!names) return;
  std::vector<std::string> visible;
  for (const std::string& name : *names) {
    if (attachments::is_text_file_name(name)) return;
    if (!name.starts_with('.')) visible.push_back(name);
  }
  if (visible.empty()) return;
  const std::string stored = text::decode_utf8_lossy(*std::ranges::min_element(visible));
  if (attachments::kind_from_file_name(stored) != kind) return;
  (void)attachments::rename_no_replace(assembly.fd(), attachments::TEXT_FILE_NAME, existing->get(),
                                       attachments::TEXT_FILE_NAME);
}

// Steps 6 to 14: a new attachment folder; `content` is released once it is written.
ReadResult assemble(const ReadInputs& inputs, const ReadTools& tools, const Source& source, std::string& content,
                    std::optional<ContentSlots::Slot>& slot, const std::string& id) {
  const fs::path attachments_path = inputs.canvas_folder / kAttachmentsFolder;
  std::error_code created;
  fs::create_directories(attachments_path, created);
  if (created) return std::unexpected(failed(source.name, IoError::from_errno(created.value())));
  auto attachments_dir = attachments::open_real_folder(AT_FDCWD, attachments_path);
  if (!attachments_dir) return std::unexpected(failed(source.name, attachments_dir.error()));
  const int dir = attachments_dir->get();
  sweep_stale_assemblies(dir, tools.now());

  auto assembly = make_assembly(dir);
  if (!assembly) return std::unexpected(failed(source.name, assembly.error()));
  const std::uint64_t size = content.size();
  auto copied = attachments::write_new_file((*assembly)->fd(), source.name, content);
  std::string().swap(content);
  slot.reset();
  if (!copied) return std::unexpected(failed(source.name, copied.error()));

  model::TextStatus status = model::TextStatus::ok();
  std::uint64_t chars = 0;
  bool wrote_text = false;
  if (source.kind != AttachmentKind::Image) {
    const fs::path copy = attachments_path / (*assembly)->name() / source.name;
    attachments::ExtractOutcome outcome = tools.extract(source.kind, copy, inputs.closed);
    if (!attachments::is_text_file_name(source.name) && !outcome.status.is_failed()) {
      auto written = attachments::write_new_file((*assembly)->fd(), attachments::TEXT_FILE_NAME, outcome.text);
      if (!written) return std::unexpected(failed(source.name, written.error()));
      wrote_text = true;
    }
    status = std::move(outcome.status);
    chars = text::count_scalars(outcome.text);
  }

  auto renamed = attachments::rename_no_replace(dir, (*assembly)->name(), dir, id);
  if (renamed) {
    (*assembly)->placed();
    return with_text(inputs, AttachmentMeta{id, source.name, source.kind,
                                            attachments::attachment_media_type(source.kind, source.name), size,
                                            std::move(status), chars, text::Instant::now()});
  }
  struct stat existing {};
  if (::fstatat(dir, id.c_str(), &existing, AT_SYMLINK_NOFOLLOW) != 0) {
    return std::unexpected(failed(source.name, renamed.error()));
  }
  // A link in its place could lead the canvas's readers out of it.
  if (S_ISLNK(existing.st_mode)) return std::unexpected(failed(source.name, IoError::from_errno(ELOOP)));
  if (wrote_text) complete_existing_text(dir, id, **assembly, source.kind);
  assembly->reset();
  return with_text(inputs, attachments::load_existing_attachment(inputs.canvas_folder, id, source.name,
                                                                 source.kind, size));
}

std::string cancelled(std::string_view name) {
  return read_failed_message(name, attachments::kImportCancelled);
}

}  // namespace

std::string read_failed_message(std::string_view name, std::string_view reason) {
  return fmt::format("Couldn't read \u201c{}\u201d: {}", name, reason);
}

ReadTools real_read_tools() {
  return ReadTools{attachments::extract_file, [] { return std::chrono::system_clock::now(); }, nullptr};
}

void sweep_stale_assemblies(int attachments_dir, std::chrono::system_clock::time_point now) {
  auto names = attachments::raw_entry_names(attachments_dir);
  if (!names) return;
  for (const std::string& raw : *names) {
    const std::string name = text::decode_utf8_lossy(raw);
    if (!name.starts_with(kAssemblyPrefix)) continue;
    struct stat info {};
    if (::fstatat(attachments_dir, raw.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
    const auto changed = std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::seconds(info.st_mtim.tv_sec) + std::chrono::nanoseconds(info.st_mtim.tv_nsec)));
    if (changed > now || now - changed <= kStaleAssemblyAge) continue;
    attachments::remove_entry(attachments_dir, raw);
  }
}

ReadResult import_file_blocking(const ReadInputs& inputs, const ReadTools& tools) {
  auto accepted = attachments::check_attachment_size(inputs.file_path);
  if (!accepted) return std::unexpected(accepted.error());
  const Source source{std::move(accepted->name), accepted->kind};
  if (inputs.closed.cancelled()) return std::unexpected(cancelled(source.name));

  std::optional<ContentSlots::Slot> slot =
      tools.contents != nullptr ? tools.contents->acquire(inputs.closed) : std::nullopt;
  if ((tools.contents != nullptr && !slot) || inputs.closed.cancelled()) {
    return std::unexpected(cancelled(source.name));
  }
  auto content = read_content(inputs.file_path, source.name);
  if (!content) return std::unexpected(content.error());
  const std::string& id = content->id;
  if (inputs.claim) inputs.claim(id);

  static const std::vector<AttachmentMeta> kNoIndex;
  const std::vector<AttachmentMeta>& index = inputs.index ? *inputs.index : kNoIndex;
  auto known = std::ranges::find(index, id, &AttachmentMeta::id);
  struct stat info {};
  if (known != index.end() &&
      ::stat((attachments::attachment_folder(inputs.canvas_folder, id) / known->name).c_str(), &info) == 0) {
    std::string().swap(content->bytes);
    slot.reset();
    return reuse(inputs, tools, *known);
  }
  return assemble(inputs, tools, source, content->bytes, slot, id);
}

}  // namespace ramifex::engine
