#include "core/attachments/extract_helper.hpp"

#include <chrono>
#include <limits>
#include <mutex>
#include <thread>

#include "core/attachments/pipe_reader.hpp"
#include "core/rt/child_process.hpp"
#include "core/rt/environment.hpp"
#include "core/rt/task.hpp"
#include "core/text/utf8.hpp"
#include "core/text/white_space.hpp"

namespace ramifex::attachments {
namespace {

using namespace std::chrono_literals;
using rt::Clock;

constexpr std::string_view kExtractSwitch = "--ramifex-extract";

// The child's own deadline runs this much past ours, so we are the one that decides.
constexpr std::uint64_t kChildDeadlineSlackMs = 5000;
// A limit past what the clock can hold counts as a year.
constexpr std::uint64_t kLongestLimitSeconds = 31'536'000;
constexpr auto kPollInterval = 20ms;
// How long the readers may take to hand over their bytes once the child has ended.
constexpr auto kReaderGrace = 2s;
// A reason from the child is cut to this many characters.
constexpr std::size_t kReasonLength = 200;

std::mutex slot_mutex;
std::optional<HelperCommand> slot;

Clock::time_point deadline_after(std::uint64_t limit_seconds) {
  const Clock::time_point now = Clock::now();
  const auto room = std::chrono::duration_cast<std::chrono::seconds>(Clock::time_point::max() - now);
  const std::uint64_t seconds =
      limit_seconds >= std::uint64_t(room.count()) ? kLongestLimitSeconds : limit_seconds;
  return now + std::chrono::seconds(seconds);
}

std::string child_deadline_ms(std::uint64_t limit_seconds) {
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  if (limit_seconds > (kMax - kChildDeadlineSlackMs) / 1000) return std::to_string(kMax);
  return std::to_string(limit_seconds * 1000 + kChildDeadlineSlackMs);
}

rt::SpawnOptions child_options(const HelperCommand& command, AttachmentKind kind,
                               const std::filesystem::path& path, std::uint64_t limit_seconds) {
  rt::SpawnOptions options;
  options.program = command.program;
  options.args = command.args;
  options.args.emplace_back(kExtractSwitch);
  options.args.emplace_back(attachment_kind_word(kind));
  options.args.push_back(path.native());
  options.environment = rt::process_environment();
  for (const auto& [name, value] : command.envs) options.environment.set(name, value);
  options.environment.set(kExtractChildVar, "1");
  options.environment.set(kExtractWatchStdinVar, "1");
  options.environment.set(kExtractDeadlineVar, child_deadline_ms(limit_seconds));
  options.stdin_mode = rt::Stdio::Pipe;
  options.stdout_mode = rt::Stdio::Pipe;
  options.stderr_mode = rt::Stdio::Pipe;
  return options;
}

// Ends every run the same way: the child is killed unless it has ended, its input closed and
// the child reaped, so none lingers.
class ChildEnd {
 public:
  ChildEnd(rt::Child& child, rt::UniqueFd input) : child_(child), input_(std::move(input)) {}
  ChildEnd(const ChildEnd&) = delete;
  ChildEnd& operator=(const ChildEnd&) = delete;
  ~ChildEnd() {
    (void)child_.kill();
    input_.reset();
    (void)child_.wait();
  }

 private:
  rt::Child& child_;
  rt::UniqueFd input_;
};

struct Reader {
  rt::OneshotReceiver<PipeBytesHandle> bytes;
  bool started = false;
};

Reader start_reader(std::string name, rt::UniqueFd pipe, std::size_t cap, OverCap over_cap,
                    const AbortFlag& abort) {
  auto [sender, receiver] = rt::Oneshot<PipeBytesHandle>::make();
  auto task = rt::spawn(std::move(name), [pipe = std::move(pipe), cap, over_cap, abort,
                                          sender = std::move(sender)]() mutable {
    pipe_reader_thread(std::move(pipe), cap, over_cap, std::move(abort), std::move(sender));
  });
  // The task is dropped, which leaves the reader running on its own; it ends when the pipe
  // does. A thread that could not start shows as a task that ended crashed.
  const bool failed = task.finished() && !task.join_for(0s).has_value();
  return {std::move(receiver), !failed};
}

std::optional<std::string> abort_reason(const AbortFlag& abort) {
  switch (abort->load()) {
    case ReadAbort::TooLarge:
      return std::string(kTextTooLarge);
    case ReadAbort::ReadFailed:
      return std::string(kFileDamaged);
    case ReadAbort::None:
      break;
  }
  return std::nullopt;
}

std::string take_text(PipeBytes& bytes) {
  std::string text = bytes.take();
  if (text::is_valid_utf8(text)) return text;
  return text::decode_utf8_lossy(text);
}

ExtractOutcome text_outcome(std::string text) {
  const bool blank = text::is_blank(text);
  return {std::move(text), blank ? model::TextStatus::empty() : model::TextStatus::ok()};
}

// The child's one-line reason, cut and trimmed; an empty one says nothing useful.
ExtractOutcome reason_outcome(PipeBytes& error_bytes) {
  const std::string decoded = text::decode_utf8_lossy(error_bytes.take());
  const std::string_view reason =
      text::trim_end(text::first_scalars(text::trim(decoded), kReasonLength));
  return extract_failure(reason.empty() ? kFileDamaged : reason);
}

ExtractOutcome ended_outcome(const rt::ExitStatus& status, Reader& output, Reader& errors,
                             const AbortFlag& abort) {
  const Clock::time_point grace = Clock::now() + kReaderGrace;
  const rt::CancelToken never;
  auto out = output.bytes.wait_until(grace, never);
  auto err = errors.bytes.wait_until(grace, never);
  if (auto reason = abort_reason(abort)) return extract_failure(*reason);
  // A reader still waiting means something the child left behind holds its pipes open.
  if (!out || !err || !status.code) return extract_failure(kFileDamaged);
  if (*status.code == 0) return text_outcome(take_text(**out));
  if (*status.code == 2) return reason_outcome(**err);
  return extract_failure(kFileDamaged);
}

}  // namespace

HelperCommand running_executable_command() { return {"/proc/self/exe", {}, {}}; }

bool store_helper_command(HelperCommand command) {
  std::lock_guard lock(slot_mutex);
  if (slot) return false;
  slot = std::move(command);
  return true;
}

std::optional<HelperCommand> stored_helper_command() {
  std::lock_guard lock(slot_mutex);
  return slot;
}

ExtractOutcome extract_failure(std::string_view reason) {
  return {std::string(), model::TextStatus::failed(std::string(reason))};
}

bool never_cancelled() { return false; }

ExtractOutcome run_extract_helper(AttachmentKind kind, const std::filesystem::path& path,
                                  std::uint64_t limit_seconds, const CancelCheck& cancel) {
  const HelperCommand command = stored_helper_command().value_or(running_executable_command());
  return extract_in_child(command, kind, path, limit_seconds, cancel);
}

ExtractOutcome extract_in_child(const HelperCommand& command, AttachmentKind kind,
                                const std::filesystem::path& path, std::uint64_t limit_seconds,
                                const CancelCheck& cancel) {
  if (kind == AttachmentKind::Image) return {std::string(), model::TextStatus::ok()};
  // An extraction child never starts one of its own.
  if (rt::process_environment().get(kExtractChildVar)) return extract_failure(kCouldNotStart);

  auto child = rt::spawn_child(child_options(command, kind, path, limit_seconds));
  if (!child) return extract_failure(kCouldNotStart);
  const Clock::time_point deadline = deadline_after(limit_seconds);
  const ChildEnd end(*child, child->take_stdin());

  const auto abort = std::make_shared<std::atomic<ReadAbort>>(ReadAbort::None);
  Reader output = start_reader("extract-stdout", child->take_stdout(), kChildOutputCap,
                               OverCap::Fatal, abort);
  if (!output.started) return extract_failure(kCouldNotStart);
  Reader errors = start_reader("extract-stderr", child->take_stderr(), kChildErrorCap,
                               OverCap::Drop, abort);
  if (!errors.started) return extract_failure(kCouldNotStart);

  for (;;) {
    if (auto reason = abort_reason(abort)) return extract_failure(*reason);
    if (cancel()) return extract_failure(kImportCancelled);
    const auto status = child->try_wait();
    if (!status) return extract_failure(kFileDamaged);
    if (*status) return ended_outcome(**status, output, errors, abort);
    const Clock::time_point now = Clock::now();
    if (now >= deadline) return extract_failure(kTookTooLong);
    std::this_thread::sleep_for(std::min<Clock::duration>(kPollInterval, deadline - now));
  }
}

}  // namespace ramifex::attachments
