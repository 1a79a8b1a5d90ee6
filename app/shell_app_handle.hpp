// The application handle of the running application, over the GTK shell's handle.
#pragma once

#include <memory>

#include "app/app_handle.hpp"
#include "platform/shell/shell.hpp"

namespace ramifex::app {

class ShellAppHandle final : public AppHandle {
 public:
  explicit ShellAppHandle(std::shared_ptr<shell::ShellHandle> shell) : shell_(std::move(shell)) {}

  void emit(std::string_view event, std::string_view payload_json) override { shell_->emit(event, payload_json); }
  void set_main_window_title(std::string title) override { shell_->set_main_window_title(std::move(title)); }
  void request_exit(std::optional<std::int32_t> code) override { shell_->request_exit(code); }
  StateRegistry& state() override { return registry_; }
  void post(std::function<void()> work) override;

 private:
  std::shared_ptr<shell::ShellHandle> shell_;
  StateRegistry registry_;
};

}  // namespace ramifex::app
