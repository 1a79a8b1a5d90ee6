// The application handle of the running application, over the GTK shell's handle.
#pragma once

#include <memory>

#include "app/app_handle.hpp"
#include "platform/shell/shell.hpp"

namespace ramifex::app {

class ShellAppHandle final : public AppHandle {
 public:
  // The shell is built with the dispatcher that holds this handle, so it is attached after,
  // before the event loop runs.
  void attach(std::shared_ptr<shell::ShellHandle> shell) { shell_ = std::move(shell); }
  void set_menu(shell::MenuBar menu) { shell_->set_menu(std::move(menu)); }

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
