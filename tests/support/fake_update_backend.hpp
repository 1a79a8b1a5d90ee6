#pragma once
// A self-updater that plays what the test set: the answer of each operation, a gate it waits
// at before answering (honouring the stop token unless told to finish anyway, as an install
// past its rename does), and how often each was called.
#include <atomic>
#include <memory>

#include "app/update/update_backend.hpp"
#include "tests/support/gate.hpp"

namespace ramifex::testing {

struct FakeStep {
  std::shared_ptr<Gate> gate;       // waited for before answering; none: answer at once
  bool finish_when_stopped = false;  // a stop ends the wait but the answer stands
};

class FakeUpdateBackend : public app::UpdateBackend {
 public:
  std::expected<std::optional<app::FoundRelease>, std::string> check(const rt::CancelToken& stop) override;
  std::expected<void, std::string> install(const rt::CancelToken& stop) override;

  std::expected<std::optional<app::FoundRelease>, std::string> check_answer = std::optional<app::FoundRelease>();
  std::expected<void, std::string> install_answer;
  FakeStep check_step;
  FakeStep install_step;
  std::atomic<int> checks{0};
  std::atomic<int> installs{0};
  std::atomic<int> stopped{0};  // operations that saw their stop token cancelled
};

}  // namespace ramifex::testing
