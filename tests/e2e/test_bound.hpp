// A bound on each test of the end-to-end program. A test that runs past it ends the program
// with a report of what it was doing: the test, its last step and the output of every
// application still running, which a test runner's own time-out would end without a word.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

namespace ramifex::testing {

// Longer than any test takes on a busy two-core machine: only a hang reaches it.
inline constexpr std::chrono::minutes kEndToEndTestBound{10};

// The step a test is at now, for the report: the driver's call or the condition waited for.
void note_step(std::string step);

// The output file of a running application, for the report; removed when it ends.
void watch_output(const std::filesystem::path& output);
void forget_output(const std::filesystem::path& output);

// Starts the bound over at each test's start, and at its suite's set-up and tear-down, which
// start and stop applications too.
class TestBound final : public ::testing::EmptyTestEventListener {
 public:
  explicit TestBound(std::chrono::milliseconds bound);
  ~TestBound() override;

  void OnTestSuiteStart(const ::testing::TestSuite& suite) override;
  void OnTestStart(const ::testing::TestInfo& test) override;
  void OnTestEnd(const ::testing::TestInfo& test) override;
  void OnTestSuiteEnd(const ::testing::TestSuite& suite) override;

 private:
  void begin(std::string what);
  void watch();

  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace ramifex::testing
