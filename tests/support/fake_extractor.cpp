/*
 * Answers extraction requests with whatever the test set for the file's name, falling back to the
 * default delay and gate. The function handed out by extractor() shares one State with the object,
 * so settings made later still reach it and it may outlive the object. The State's mutex is held
 * only to pick the answer and count the start; delays, gates and the wait for cancellation run
 * without it, so extractions can overlap.
 */
#include "tests/support/fake_extractor.hpp"

#include <algorithm>
#include <stdexcept>
#include <thread>

#include "core/store/path_text.hpp"
#include "core/text/white_space.hpp"
#include "tests/support/temp_dir.hpp"

namespace ramifex::testing {

struct FakeExtractor::State {
  mutable std::mutex mutex;
  mutable std::condition_variable changed;
  std::map<std::string, FakeExtraction> answers;
  std::chrono::milliseconds default_delay{0};
  std::shared_ptr<Gate> default_gate;
  std::size_t running = 0;
  std::size_t peak = 0;
  std::vector<std::string> started;
};

namespace {

attachments::ExtractOutcome text_outcome(std::string text) {
  // The status is worked out before the text is moved into the outcome; afterwards the text would
  // no longer be there to test.
  model::TextStatus status = text::is_blank(text) ? model::TextStatus::empty() : model::TextStatus::ok();
  return attachments::ExtractOutcome{std::move(text), std::move(status)};
}

}  // namespace

FakeExtractor::FakeExtractor() : state_(std::make_shared<State>()) {}

void FakeExtractor::set(std::string name, FakeExtraction how) {
  std::lock_guard lock(state_->mutex);
  state_->answers[std::move(name)] = std::move(how);
}

void FakeExtractor::set_default_delay(std::chrono::milliseconds delay) {
  std::lock_guard lock(state_->mutex);
  state_->default_delay = delay;
}

void FakeExtractor::set_default_gate(std::shared_ptr<Gate> gate) {
  std::lock_guard lock(state_->mutex);
  state_->default_gate = std::move(gate);
}

engine::Extractor FakeExtractor::extractor() const {
  return [state = state_](attachments::AttachmentKind, const std::filesystem::path& path,
                          const rt::CancelToken& cancel) {
    const std::string name = store::last_path_name(path).value_or("");
    FakeExtraction how;
    {
      std::lock_guard lock(state->mutex);
      auto found = state->answers.find(name);
      if (found != state->answers.end()) {
        how = found->second;
      } else {
        // Defaults apply only to names without an entry: a name given through set() with no delay
        // and no gate is answered at once, whatever the defaults are.
        how.delay = state->default_delay;
        how.gate = state->default_gate;
      }
      state->started.push_back(name);
      // Start, count and peak change under one lock. With two running and a peak of 2, a third
      // start raises both to 3; the peak never falls again.
      state->peak = std::max(state->peak, ++state->running);
      state->changed.notify_all();
    }
    // Lowers the count on each way out, the throwing answer included. It takes the mutex itself,
    // so it must stay outside the locked block above.
    struct Leave {
      State& state;
      ~Leave() {
        std::lock_guard lock(state.mutex);
        --state.running;
      }
    } leave{*state};
    // A read that takes a while, for checks of bounds and order that a slow machine can only
    // leave untried, never fail; a test that needs the read to wait for an event uses a gate.
    if (how.delay.count() > 0) std::this_thread::sleep_for(how.delay);
    // The result is dropped: if the gate is still closed after two minutes, the answer is given
    // anyway.
    if (how.gate) (void)how.gate->wait_for(std::chrono::minutes(2));
    switch (how.answer) {
      case FakeExtraction::Answer::Text:
        return text_outcome(how.text ? *how.text : read_file(path));
      case FakeExtraction::Answer::Empty:
        return attachments::ExtractOutcome{"  \n", model::TextStatus::empty()};
      case FakeExtraction::Answer::Failed:
        return attachments::extract_failure(attachments::kFileDamaged);
      case FakeExtraction::Answer::UntilCancelled:
        // The hour is no limit, since the loop waits again until the token reports cancellation.
        while (!cancel.wait_for(std::chrono::hours(1))) {
        }
        return attachments::extract_failure(attachments::kImportCancelled);
      case FakeExtraction::Answer::Throw:
        throw std::runtime_error("the fake extractor broke");
    }
    return attachments::extract_failure(attachments::kFileDamaged);
  };
}

engine::ReadTools FakeExtractor::tools() const {
  return engine::ReadTools{extractor(), [] { return std::chrono::system_clock::now(); }, nullptr};
}

std::size_t FakeExtractor::peak_running() const {
  std::lock_guard lock(state_->mutex);
  return state_->peak;
}

std::vector<std::string> FakeExtractor::started() const {
  std::lock_guard lock(state_->mutex);
  return state_->started;
}

bool FakeExtractor::wait_started(std::size_t count, std::chrono::milliseconds limit) const {
  std::unique_lock lock(state_->mutex);
  // Counts starts, not finished extractions; if enough have already begun, it returns without
  // waiting.
  return state_->changed.wait_for(lock, limit, [&] { return state_->started.size() >= count; });
}

}  // namespace ramifex::testing
