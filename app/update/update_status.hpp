// The updater's state as the page sees it: one of six kinds, sent as a compact object with
// `kind` first and the kind's fields after it in a fixed order.
#pragma once

#include <string>
#include <variant>

namespace ramifex::app {

struct UpdateIdle {
  bool operator==(const UpdateIdle&) const = default;
};
struct UpdateChecking {
  bool manual = false;
  bool operator==(const UpdateChecking&) const = default;
};
struct UpdateDownloading {
  std::string version;
  bool manual = false;
  bool operator==(const UpdateDownloading&) const = default;
};
struct UpdateReady {
  std::string version;
  std::string notes;  // "" when the release has none
  bool operator==(const UpdateReady&) const = default;
};
struct UpToDate {
  std::string version;  // the running version
  bool operator==(const UpToDate&) const = default;
};
struct UpdateFailed {
  std::string message;
  bool operator==(const UpdateFailed&) const = default;
};

using UpdateStatus = std::variant<UpdateIdle, UpdateChecking, UpdateDownloading, UpdateReady, UpToDate, UpdateFailed>;

// {"kind":"idle"}, {"kind":"checking","manual":true}, {"kind":"ready","version":…,"notes":…}, …
std::string serialize_update_status(const UpdateStatus& status);

}  // namespace ramifex::app
