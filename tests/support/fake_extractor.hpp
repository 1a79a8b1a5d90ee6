#pragma once
// An extractor for import tests, behind the same seam as the extraction child: per file name
// it answers with a text (the file's own content unless one is given), an empty or failed
// outcome, after a delay or once a gate the test holds is open, only once its token is
// cancelled, or by throwing; it counts the extractions running at once.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/engine/import_read.hpp"
#include "tests/support/gate.hpp"

namespace ramifex::testing {

struct FakeExtraction {
  enum class Answer { Text, Empty, Failed, UntilCancelled, Throw };
  Answer answer = Answer::Text;
  std::optional<std::string> text;  // for Text: instead of the file's content
  std::chrono::milliseconds delay{0};
  std::shared_ptr<Gate> gate;  // when set, the answer waits until the test opens it

  static FakeExtraction of(Answer answer, std::chrono::milliseconds delay = {}) {
    return FakeExtraction{answer, std::nullopt, delay, nullptr};
  }
  static FakeExtraction at(Answer answer, std::shared_ptr<Gate> gate) {
    return FakeExtraction{answer, std::nullopt, {}, std::move(gate)};
  }
};

class FakeExtractor {
 public:
  FakeExtractor();

  // How files of that name are answered; others get their content back as text.
  void set(std::string name, FakeExtraction how);
  // The same delay for every file not set otherwise.
  void set_default_delay(std::chrono::milliseconds delay);
  // The same gate for every file not set otherwise.
  void set_default_gate(std::shared_ptr<Gate> gate);

  // The seam's form; copies share this extractor's state.
  engine::Extractor extractor() const;
  engine::ReadTools tools() const;

  std::size_t peak_running() const;
  // The file names extracted so far, in the order the extractions began.
  std::vector<std::string> started() const;
  // Waits until `count` extractions have begun.
  bool wait_started(std::size_t count, std::chrono::milliseconds limit = std::chrono::seconds(30)) const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace ramifex::testing
