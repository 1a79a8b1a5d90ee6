/*
 * Cuts thread names, words the crash texts and settles who prints a crash nobody joined.
 * finish_task and abandon_task may come in either order. Each sets its flag under the core's
 * mutex, so the second one sees both and does the printing.
 */
#include "core/rt/task.hpp"

#include <pthread.h>

#include <cstdio>

#include <fmt/format.h>

namespace ramifex::rt {

namespace {

constexpr std::size_t kThreadNameBytes = 15;

bool is_utf8_continuation(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

}  // namespace

std::string thread_name_for(std::string_view name) {
  if (name.size() <= kThreadNameBytes) return std::string(name);
  // Looks at the first byte left out: a continuation byte there means the cut would split a
  // sequence. With 14 ASCII bytes and a two-byte letter, name[15] is one, so the cut falls back to
  // 14.
  std::size_t cut = kThreadNameBytes;
  while (cut > 0 && is_utf8_continuation(name[cut])) --cut;
  return std::string(name.substr(0, cut));
}

void set_current_thread_name(std::string_view name) {
  // Naming is a courtesy to debuggers and `top`; a refusal changes nothing else.
  pthread_setname_np(pthread_self(), thread_name_for(name).c_str());
}

std::string task_crash_line(std::string_view task_name, std::string_view message) {
  return fmt::format("ramifex: task \"{}\" crashed: {}", task_name, message);
}

std::string thread_start_failure(std::string_view reason) {
  return fmt::format("couldn't start a thread: {}", reason);
}

namespace detail {

namespace {

void report_crash(const TaskCore& core) {
  std::fprintf(stderr, "%s\n", task_crash_line(core.name, *core.crash).c_str());
}

}  // namespace

void finish_task(TaskCore& core, std::optional<std::string> crash) {
  std::lock_guard lock(core.mutex);
  core.finished = true;
  core.crash = std::move(crash);
  if (core.abandoned && core.crash) report_crash(core);
  core.finished_changed.notify_all();
}

void abandon_task(TaskCore& core) {
  std::lock_guard lock(core.mutex);
  core.abandoned = true;
  // A crash already handed over by a join is not printed again.
  if (core.finished && core.crash && !core.joined) report_crash(core);
}

}  // namespace detail

}  // namespace ramifex::rt
