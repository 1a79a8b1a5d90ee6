#include "app/update/updates.hpp"

#include <utility>

#include "app/app_handle.hpp"
#include "app/page_events.hpp"
#include "core/rt/task.hpp"

namespace ramifex::app {

namespace {

template <class Result>
struct Bounded {
  std::optional<Result> result;  // none when the task crashed
  bool timed_out = false;
};

// Runs a backend operation on a task of its own for at most `limit`. When the limit passes
// the operation is cancelled and its end awaited: the backend stops at its next check, and an
// install past its point of no return still finishes, so its outcome stays true.
template <class Operation>
auto run_bounded(std::string name, std::chrono::milliseconds limit, Operation operation)
    -> Bounded<std::invoke_result_t<Operation&, const rt::CancelToken&>> {
  using Result = std::invoke_result_t<Operation&, const rt::CancelToken&>;
  rt::CancelToken stop;
  auto task = rt::spawn(std::move(name), [operation = std::move(operation), stop]() mutable { return operation(stop); });
  Bounded<Result> bounded;
  auto joined = task.join_for(limit);
  if (!joined && joined.error().kind == rt::TaskFailure::Kind::TimedOut) {
    bounded.timed_out = true;
    stop.cancel();
    joined = task.join();
  }
  if (joined) bounded.result = std::move(*joined);
  return bounded;
}

// The end of a run that failed: reported to a person who asked, silent otherwise.
void fail_run(Updates& updates, std::string message) {
  if (update_run_is_manual(updates)) {
    set_update_status(updates, UpdateFailed{std::move(message)});
  } else {
    set_update_status(updates, UpdateIdle{});
  }
}

// Step 2 of a run: whether this run goes on. A run already going on is marked manual when a
// person asked; a ready update is shown again.
bool begin_run(Updates& updates, bool manual) {
  std::unique_lock lock(updates.status_mutex);
  UpdateStatus& status = updates.status;
  if (auto* checking = std::get_if<UpdateChecking>(&status)) {
    if (!manual || checking->manual) return false;
    checking->manual = true;
  } else if (auto* downloading = std::get_if<UpdateDownloading>(&status)) {
    if (!manual || downloading->manual) return false;
    downloading->manual = true;
  } else if (std::holds_alternative<UpdateReady>(status)) {
    if (!manual) return false;
    UpdateStatus ready = status;
    lock.unlock();
    updates.listener(UpdateChecking{true});
    updates.listener(ready);
    return false;
  } else {
    status = UpdateChecking{manual};
    UpdateStatus started = status;
    lock.unlock();
    updates.listener(started);
    return true;
  }
  UpdateStatus marked = status;
  lock.unlock();
  updates.listener(marked);
  return false;
}

constexpr std::string_view kBackendFailed = "The updater stopped unexpectedly.";

}  // namespace

void set_update_status(Updates& updates, UpdateStatus status) {
  {
    std::lock_guard lock(updates.status_mutex);
    updates.status = status;
  }
  updates.listener(status);
}

UpdateStatus update_status_snapshot(Updates& updates) {
  std::lock_guard lock(updates.status_mutex);
  return updates.status;
}

bool update_run_is_manual(Updates& updates) {
  std::lock_guard lock(updates.status_mutex);
  if (auto* checking = std::get_if<UpdateChecking>(&updates.status)) return checking->manual;
  if (auto* downloading = std::get_if<UpdateDownloading>(&updates.status)) return downloading->manual;
  return false;
}

void run_update_check(Updates& updates, bool manual) {
  if (!updates.enabled || !updates.backend) {
    if (manual) updates.listener(UpdateFailed{std::string(kUpdatesOff)});
    return;
  }
  if (!begin_run(updates, manual)) return;

  std::shared_ptr<UpdateBackend> backend = updates.backend;
  auto checked = run_bounded("update-check", updates.limits.check,
                             [backend](const rt::CancelToken& stop) { return backend->check(stop); });
  if (checked.timed_out) return fail_run(updates, std::string(kCheckTimedOut));
  if (!checked.result) return fail_run(updates, std::string(kBackendFailed));
  if (!*checked.result) return fail_run(updates, checked.result->error());
  const std::optional<FoundRelease>& found = **checked.result;
  if (!found) {
    if (update_run_is_manual(updates)) {
      set_update_status(updates, UpToDate{updates.running_version});
    } else {
      set_update_status(updates, UpdateIdle{});
    }
    return;
  }

  set_update_status(updates, UpdateDownloading{found->version, update_run_is_manual(updates)});
  auto installed = run_bounded("update-install", updates.limits.download,
                               [backend](const rt::CancelToken& stop) { return backend->install(stop); });
  if (installed.result && *installed.result) {
    set_update_status(updates, UpdateReady{found->version, found->notes});
  } else if (installed.timed_out) {
    fail_run(updates, std::string(kDownloadTimedOut));
  } else {
    fail_run(updates, installed.result ? installed.result->error() : std::string(kBackendFailed));
  }
}

void spawn_update_check(std::shared_ptr<Updates> updates) {
  rt::spawn("update-manual", [updates = std::move(updates)] { run_update_check(*updates, true); });
}

void update_loop(Updates& updates, const rt::CancelToken& stop) {
  while (!stop.cancelled()) {
    run_update_check(updates, false);
    if (stop.wait_for(updates.limits.interval)) return;
  }
}

void emit_update_changed(AppHandle& app, const UpdateStatus& status) {
  app.emit(events::kUpdateChanged, serialize_update_status(status));
}

}  // namespace ramifex::app
