// A program that stands in for the desktop's applications: made the default for some media
// types or URL schemes in the application's own XDG folders, it appends the argument it is
// started with, one a line, to a file of the test's.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/e2e_session.hpp"
#include "tests/support/temp_dir.hpp"

namespace ramifex::testing {

// Installs the handler for `types` (before the application starts, since GIO reads the
// defaults once); the file it records to. `field` is the desktop entry's placeholder: "%u"
// hands over an address, "%f" a file's path.
inline std::filesystem::path install_recording_handler(const AppDriver& app, const std::vector<std::string>& types,
                                                       const std::string& field = "%u") {
  const std::filesystem::path record = app.home() / "recorded-arguments";
  const std::filesystem::path program = app.home() / "recording-handler";
  write_file(program, "#!/bin/sh\necho \"$1\" >> '" + record.string() + "'\n");
  std::filesystem::permissions(program, std::filesystem::perms::owner_all);
  std::string mime_types, defaults = "[Default Applications]\n";
  for (const std::string& type : types) {
    mime_types += type + ";";
    defaults += type + "=recording-handler.desktop\n";
  }
  write_file(app.data_dir() / "applications" / "recording-handler.desktop",
             "[Desktop Entry]\nType=Application\nName=Recording Handler\nExec=" + program.string() + " " + field +
                 "\nMimeType=" + mime_types + "\n");
  write_file(app.config_dir() / "mimeapps.list", defaults);
  return record;
}

}  // namespace ramifex::testing
