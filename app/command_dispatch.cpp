#include "app/command_dispatch.hpp"

#include "app/open_request.hpp"
#include "app/page_events.hpp"
#include "core/store/path_text.hpp"

namespace ramifex::app {

bool CommandDispatcher::dispatch(shell::Invocation invocation) {
  if (invocation.name == kOpenRequestTake) {
    auto pending = app_->state().find<PendingOpen>();
    auto path = pending ? pending->take() : std::nullopt;
    invocation.reply->resolve_text(path ? events::string_payload(store::path_text(*path)) : "null");
    return true;
  }
  return false;
}

}  // namespace ramifex::app
