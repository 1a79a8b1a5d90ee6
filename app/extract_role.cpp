#include "app/extract_role.hpp"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <expected>
#include <optional>
#include <stdexcept>
#include <string>

#include "core/attachments/extract_helper.hpp"
#include "core/attachments/extract_text.hpp"
#include "core/rt/child_process.hpp"
#include "core/rt/task.hpp"
#include "core/store/file_read.hpp"
#include "core/text/utf8.hpp"
#include "core/text/white_space.hpp"

namespace ramifex::app {
namespace {

using attachments::AttachmentKind;

constexpr int kExitText = 0;
constexpr int kExitReason = 2;
constexpr int kExitBadRequest = 3;

// The worker's stack: deeply nested documents recurse in the readers.
constexpr std::size_t kWorkerStack = 256u * 1024 * 1024;

constexpr std::string_view kTestPanic = "a test panic inside extraction";

// Only `_exit` leaves the child: no static destructors or atexit handlers run while another
// of its threads may still be inside a reader.
[[noreturn]] void leave(int code) { _exit(code); }

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(std::size_t(written));
  }
  return true;
}

[[noreturn]] void leave_with_reason(std::string_view reason) {
  std::string line;
  for (const std::string_view word : text::split_words(reason)) {
    if (!line.empty()) line += ' ';
    line += word;
  }
  line += '\n';
  write_all(STDERR_FILENO, line);
  leave(kExitReason);
}

// Whatever thread fails unexpectedly, the parent hears that the file is damaged.
[[noreturn]] void damaged_file_hook() {
  write_all(STDERR_FILENO, std::string(attachments::kFileDamaged) + "\n");
  leave(kExitReason);
}

std::optional<std::string_view> env(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());
  if (value == nullptr) return std::nullopt;
  return std::string_view(value);
}

// A plain thread with its own stack size; the name is cut to what Linux keeps.
struct ThreadStart {
  std::string_view name;
  void (*body)(void*);
  void* argument;
};

void* thread_main(void* raw) {
  const ThreadStart start = *static_cast<ThreadStart*>(raw);
  delete static_cast<ThreadStart*>(raw);
  rt::set_current_thread_name(start.name);
  start.body(start.argument);
  return nullptr;
}

std::optional<pthread_t> start_thread(std::string_view name, std::size_t stack_size,
                                      void (*body)(void*), void* argument) {
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return std::nullopt;
  if (stack_size > 0 && pthread_attr_setstacksize(&attributes, stack_size) != 0) {
    pthread_attr_destroy(&attributes);
    return std::nullopt;
  }
  auto* start = new ThreadStart{name, body, argument};
  pthread_t thread;
  const int failed = pthread_create(&thread, &attributes, &thread_main, start);
  pthread_attr_destroy(&attributes);
  if (failed != 0) {
    delete start;
    return std::nullopt;
  }
  return thread;
}

// The parent never writes to our input and keeps it open while it waits: its end means the
// parent has gone.
void stdin_watch_thread(void*) {
  char buffer[64];
  for (;;) {
    const ssize_t got = read(STDIN_FILENO, buffer, sizeof buffer);
    if (got > 0) continue;
    if (got < 0 && errno == EINTR) continue;
    leave(kExitReason);
  }
}

void sleep_ms(std::uint64_t ms) {
  timespec left{time_t(ms / 1000), long(ms % 1000) * 1000000L};
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

void deadline_thread(void* ms) {
  sleep_ms(*static_cast<std::uint64_t*>(ms));
  write_all(STDERR_FILENO, std::string(attachments::kTookTooLong) + "\n");
  leave(kExitReason);
}

// Milliseconds from the deadline variable: trimmed, one optional "+", decimal digits that fit
// 64 bits. Anything else means no deadline.
std::optional<std::uint64_t> parse_deadline(std::string_view value) {
  if (!text::is_valid_utf8(value)) return std::nullopt;
  value = text::trim(value);
  if (value.starts_with('+')) value.remove_prefix(1);
  if (value.empty()) return std::nullopt;
  std::uint64_t ms = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), ms);
  if (error != std::errc() || end != value.data() + value.size()) return std::nullopt;
  return ms;
}

struct WorkerJob {
  std::string bytes;
  AttachmentKind kind = AttachmentKind::Text;
  bool panic = false;
  std::expected<std::string, std::string> result;
};

void extract_worker(void* raw) {
  auto& job = *static_cast<WorkerJob*>(raw);
  try {
    if (job.panic) throw std::runtime_error(std::string(kTestPanic));
    job.result = attachments::extract_text(job.bytes, job.kind);
  } catch (...) {
    damaged_file_hook();
  }
  std::string().swap(job.bytes);
}

// Runs the reader on its big stack and answers its result.
std::expected<std::string, std::string> run_worker(WorkerJob& job) {
  std::set_terminate(&damaged_file_hook);
  const auto thread = start_thread("extract", kWorkerStack, &extract_worker, &job);
  if (!thread) return std::unexpected(std::string(attachments::kCouldNotStart));
  pthread_join(*thread, nullptr);
  return std::move(job.result);
}

[[noreturn]] void finish(const std::expected<std::string, std::string>& result) {
  if (!result) leave_with_reason(result.error());
  leave(write_all(STDOUT_FILENO, *result) ? kExitText : kExitReason);
}

// Leaves a process behind that holds our output open, and names it in the file at `path`.
[[noreturn]] void linger(const char* path) {
  rt::SpawnOptions options;
  options.program = "/bin/sh";
  options.args = {"-c", "exec sleep 30"};
  options.stdout_mode = rt::Stdio::Inherit;
  options.stderr_mode = rt::Stdio::Inherit;
  auto child = rt::spawn_child(options);
  if (!child) leave(kExitReason);
  const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd >= 0) {
    write_all(fd, std::to_string(child->pid()));
    close(fd);
  }
  // The handle is never dropped: the process leaves with `_exit` and the sleeper stays.
  leave(kExitText);
}

// Diagnostic words, known only with the test switch on.
std::optional<int> run_test_hook(std::string_view word, const char* path) {
  if (word == "__recurse") {
    const auto outcome = attachments::run_extract_helper(AttachmentKind::Markdown, path, 20,
                                                         &attachments::never_cancelled);
    const auto* failed = std::get_if<model::TextStatus::Failed>(&outcome.status.value);
    write_all(STDOUT_FILENO, failed ? failed->reason : outcome.text);
    return kExitText;
  }
  if (word == "__linger") linger(path);
  if (word == "__panic") {
    WorkerJob job;
    job.panic = true;
    finish(run_worker(job));
  }
  if (word == "__sleep") {
    sleep_ms(600'000);
    return kExitText;
  }
  if (word == "__crash") std::abort();
  if (word == "__flood") {
    const std::string block(1u << 20, 'x');
    for (int i = 0; i < 300; ++i) {
      if (!write_all(STDOUT_FILENO, block)) return kExitReason;
    }
    return kExitText;
  }
  return std::nullopt;
}

}  // namespace

void run_extract_role_if_asked(int argc, char** argv) {
  if (argc < 2 || std::string_view(argv[1]) != kExtractSwitch) return;
  // A parent that stops reading must give us EPIPE, not a silent death.
  std::signal(SIGPIPE, SIG_IGN);
  if (argc != 4) leave(kExitBadRequest);
  const std::string_view word = argv[2];
  const char* path = argv[3];
  if (!text::is_valid_utf8(word)) leave(kExitBadRequest);

  if (env(attachments::kExtractWatchStdinVar) == "1") {
    start_thread("extract-watchdog", 0, &stdin_watch_thread, nullptr);
  }
  static std::uint64_t deadline_ms = 0;
  if (const auto value = env(attachments::kExtractDeadlineVar)) {
    if (const auto ms = parse_deadline(*value)) {
      deadline_ms = *ms;
      start_thread("extract-deadline", 0, &deadline_thread, &deadline_ms);
    }
  }
  if (env(attachments::kExtractTestVar) == "1") {
    if (const auto code = run_test_hook(word, path)) leave(*code);
  }

  const auto kind = attachments::parse_attachment_kind(word);
  if (!kind) leave(kExitBadRequest);
  auto bytes = store::read_file_bytes(path);
  if (!bytes) leave(kExitBadRequest);
  WorkerJob job;
  job.bytes = std::move(*bytes);
  job.kind = *kind;
  finish(run_worker(job));
}

}  // namespace ramifex::app
