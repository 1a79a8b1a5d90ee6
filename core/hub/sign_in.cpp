#include "core/hub/sign_in.hpp"

#include <utility>
#include <variant>

#include "core/hub/refresh.hpp"
#include "core/hub/sign_in_texts.hpp"
#include "core/hub/sign_ins.hpp"
#include "core/providers/cli_locate.hpp"
#include "core/providers/shell_env.hpp"
#include "core/rt/blocking_pool.hpp"
#include "core/rt/channel.hpp"
#include "core/rt/task.hpp"

namespace ramifex::hub {

namespace {

using Clock = std::chrono::steady_clock;
using Statuses = std::vector<providers::ProviderStatus>;

constexpr std::string_view kCodexSignInRemovedVariables[] = {"OPENAI_API_KEY", "CODEX_API_KEY", "OPENAI_BASE_URL"};

// What the sign-in waits for, in one queue, taken in the order it comes.
struct OutputLine {
  std::string text;
};
struct ReaderEnded {};
struct ChildExited {
  std::expected<rt::ExitStatus, model::IoError> status;
};
struct CancelRequested {};
struct CheckEnded {
  bool signed_in = false;
};
using SignInEvent = std::variant<OutputLine, ReaderEnded, ChildExited, CancelRequested, CheckEnded>;

struct Located {
  providers::CliContext context;
  std::optional<std::filesystem::path> program;
};

// The override unchanged, else the search; with the context the program will run in. On the
// blocking pool: the first use of the login-shell PATH can take seconds.
std::optional<Located> locate_program(Hub& hub, std::string_view provider, const SignInSpec& spec) {
  const auto& override_program = provider == "codex" ? hub.config.codex_program : hub.config.claude_program;
  auto located = rt::BlockingPool::shared()
                     .submit([context_of = hub.config.cli_context, override_program, name = spec.program_name] {
                       Located found{context_of(), override_program};
                       if (!found.program) {
                         found.program = providers::find_cli(name, found.context.login_path, found.context.environment);
                       }
                       return found;
                     })
                     .join();
  if (!located || !located->program) return std::nullopt;
  return std::move(*located);
}

bool check_signed_in(SignInCheck check, const std::filesystem::path& program, const providers::CliContext& context) {
  try {
    return check(program, context).state == providers::ProviderState::Ready;
  } catch (...) {
    return false;  // a check that could not run counts as signed out
  }
}

// One running sign-in: the child, the queue its readers, exit watcher, token and checks feed,
// and what its output told so far.
class SignInRun {
 public:
  SignInRun(const SignInSpec& spec, std::filesystem::path program, providers::CliContext context,
            const SignInLimits& limits, std::shared_ptr<rt::Child> child, SignInWatch watch, SignInEvents& events)
      : spec_(spec),
        program_(std::move(program)),
        context_(std::move(context)),
        limits_(limits),
        child_(std::move(child)),
        watch_(std::move(watch)),
        events_(events) {}

  // Whatever the ending, a program still running is stopped with its group and reaped.
  ~SignInRun() { stop_sign_in_child(*child_); }

  std::expected<void, std::string> wait(const rt::CancelToken& token, std::string_view label) {
    start_readers();
    start_exit_watcher();
    rt::CancelRegistration cancelled = token.on_cancel([sender = sender_] { sender.send(CancelRequested{}); });
    const auto deadline = limits_.clock() + limits_.whole;
    auto next_check = Clock::now() + limits_.first_check;
    bool checking = false;
    while (true) {
      const auto now = Clock::now();
      if (!checking && now >= next_check) {
        start_check();
        checking = true;
        next_check = now + limits_.check_every;
        continue;
      }
      // The limit's end on the clock the waits use.
      const auto limit_ends = now + (deadline - limits_.clock());
      if (now >= limit_ends) return std::unexpected(sign_in_timeout_message(limits_.whole));
      auto event = queue_.recv_until(checking ? limit_ends : std::min(limit_ends, next_check), never_);
      if (!event) continue;
      if (auto* line = std::get_if<OutputLine>(&*event)) {
        emit_signin_url(watch_, line->text, events_);
      } else if (std::holds_alternative<ReaderEnded>(*event)) {
        ++readers_ended_;
      } else if (auto* exited = std::get_if<ChildExited>(&*event)) {
        return after_exit(exited->status, label);
      } else if (std::holds_alternative<CancelRequested>(*event)) {
        return {};
      } else if (std::get<CheckEnded>(*event).signed_in) {
        give_time_to_exit();
        return {};
      } else {
        checking = false;
      }
    }
  }

 private:
  static constexpr int kReaders = 2;

  void start_readers() {
    start_reader("signin-stdout", child_->take_stdout());
    start_reader("signin-stderr", child_->take_stderr());
  }

  // Ends with the stream (every holder of the pipe's other end gone), a read error, or the
  // sign-in gone.
  void start_reader(std::string name, rt::UniqueFd stream) {
    (void)rt::spawn(std::move(name), [stream = std::move(stream), sender = sender_] {
      read_sign_in_lines(stream, kSignInLineCap,
                         [&sender](std::string line) { return sender.send(OutputLine{std::move(line)}); });
      sender.send(ReaderEnded{});
    });
  }

  // No pidfd: a thread waits in the child's wait, which reaps under the handle's lock and so
  // stays safe beside a group kill.
  void start_exit_watcher() {
    (void)rt::spawn("signin-exit", [child = child_, sender = sender_] { sender.send(ChildExited{child->wait()}); });
  }

  // A check still running when the sign-in ends finishes on its own; its result is dropped.
  void start_check() {
    (void)rt::BlockingPool::shared().submit(
        [check = spec_.check, program = program_, context = context_, sender = sender_] {
          sender.send(CheckEnded{check_signed_in(check, program, context)});
        });
  }

  std::expected<void, std::string> after_exit(const std::expected<rt::ExitStatus, model::IoError>& status,
                                              std::string_view label) {
    drain_output();
    const bool signed_in =
        rt::BlockingPool::shared()
            .submit([check = spec_.check, program = program_, context = context_] {
              return check_signed_in(check, program, context);
            })
            .join()
            .value_or(false);
    if (signed_in) return {};
    if (!status) {
      return std::unexpected(
          sign_in_unfinished_message(couldnt_wait_for_sign_in(model::io_error_kind_text(status.error().kind))));
    }
    if (!status->success()) {
      return std::unexpected(sign_in_unfinished_message(watch_.last_line.value_or(sign_in_exit_text(*status))));
    }
    return std::unexpected(still_signed_out_message(label));
  }

  // What the program wrote before it exited, which its readers may still be passing on.
  void drain_output() {
    const auto drained = Clock::now() + limits_.drain;
    while (readers_ended_ < kReaders && Clock::now() < drained) {
      auto event = queue_.recv_until(drained, never_);
      if (!event) break;
      if (auto* line = std::get_if<OutputLine>(&*event)) emit_signin_url(watch_, line->text, events_);
      if (std::holds_alternative<ReaderEnded>(*event)) ++readers_ended_;
    }
  }

  // The user is signed in while the program runs: it may finish by itself for a while.
  void give_time_to_exit() {
    const auto limit = Clock::now() + limits_.exit_grace;
    while (true) {
      auto event = queue_.recv_until(limit, never_);
      if (!event) return;
      if (std::holds_alternative<ChildExited>(*event)) return drain_output();
      if (auto* line = std::get_if<OutputLine>(&*event)) emit_signin_url(watch_, line->text, events_);
      if (std::holds_alternative<ReaderEnded>(*event)) ++readers_ended_;
    }
  }

  const SignInSpec& spec_;
  const std::filesystem::path program_;
  const providers::CliContext context_;
  const SignInLimits& limits_;
  std::shared_ptr<rt::Child> child_;
  SignInWatch watch_;
  SignInEvents& events_;
  rt::Channel<SignInEvent> channel_ = rt::unbounded_channel<SignInEvent>();
  rt::Sender<SignInEvent>& sender_ = channel_.sender;
  rt::Receiver<SignInEvent>& queue_ = channel_.receiver;
  const rt::CancelToken never_;
  int readers_ended_ = 0;
};

}  // namespace

std::optional<SignInSpec> sign_in_spec(std::string_view provider) {
  if (provider == "claude-code") {
    return SignInSpec{"claude", {"auth", "login", "--claudeai"}, providers::kClaudeRemovedVariables,
                      providers::check_claude_login};
  }
  if (provider == "codex") {
    return SignInSpec{"codex", {"login"}, kCodexSignInRemovedVariables, providers::check_codex_login};
  }
  return std::nullopt;
}

std::expected<rt::Child, model::IoError> spawn_sign_in(const std::filesystem::path& program, const SignInSpec& spec,
                                                       const providers::CliContext& context,
                                                       const std::optional<std::string>& browser) {
  rt::SpawnOptions options;
  options.program = program;
  options.args = spec.arguments;
  options.environment = providers::agent_environment(context.environment, context.login_path, spec.removed);
  if (browser) options.environment.set("BROWSER", *browser);
  options.stdin_mode = rt::Stdio::Null;
  options.stdout_mode = rt::Stdio::Pipe;
  options.stderr_mode = rt::Stdio::Pipe;
  options.group = rt::ProcessGroup::NewGroup;
  return rt::spawn_child(options);
}

void stop_sign_in_child(rt::Child& child) {
  // A reaped child is left alone: its pid may belong to another child of ours by now.
  if (auto reaped = child.try_wait(); reaped && *reaped) return;
  if (!child.kill_group()) return;
  (void)child.wait();
}

std::expected<Statuses, std::string> run_sign_in(Hub& hub, std::string_view provider, SignInEvents& events,
                                                 const SignInLimits& limits) {
  const std::optional<SignInSpec> spec = sign_in_spec(provider);
  const std::string_view label = providers::provider_label(provider);
  if (!spec) return std::unexpected(no_sign_in_message(label.empty() ? provider : label));
  std::optional<Located> located = locate_program(hub, provider, *spec);
  if (!located) return std::unexpected(sign_in_not_installed_message(label));
  auto registration = begin_sign_in(hub, provider);
  if (!registration) return std::unexpected(registration.error());

  std::expected<void, std::string> outcome;
  {
    auto child = spawn_sign_in(*located->program, *spec, located->context, limits.browser);
    if (!child) {
      if (child.error().kind == model::IoErrorKind::NotFound) {
        return std::unexpected(sign_in_not_installed_message(label));
      }
      return std::unexpected(couldnt_start_sign_in_message(label, model::io_error_kind_text(child.error().kind)));
    }
    SignInRun run(*spec, *located->program, located->context, limits,
                  std::make_shared<rt::Child>(std::move(*child)), SignInWatch{std::string(provider), {}, false},
                  events);
    outcome = run.wait(registration->token, label);
  }
  registration->guard.release();
  if (!outcome) return std::unexpected(outcome.error());
  return refresh_provider_statuses(hub);
}

}  // namespace ramifex::hub
