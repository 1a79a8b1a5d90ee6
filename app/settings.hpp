// The user's settings in "settings.json" in the data folder: the title model, the theme and
// the folder for new canvases. Reading never fails (anything wrong gives the defaults);
// writing is atomic and durable, one writer at a time.
#pragma once

#include <expected>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace ramifex::app {

inline constexpr std::string_view kSettingsFile = "settings.json";

enum class Theme { Auto, Light, Dark };

struct AppSettings {
  std::optional<std::string> title_model;
  Theme theme = Theme::Auto;
  std::optional<std::string> canvas_folder;
  bool operator==(const AppSettings&) const = default;
};

// "auto", "light", "dark".
std::string_view theme_word(Theme theme);

// The theme of exactly one of the three words; any other text gives the reader's
// unknown-variant error naming them.
std::expected<Theme, std::string> parse_theme(std::string_view word);

AppSettings load_settings(const std::filesystem::path& data_folder);

// Creates the data folder when needed. The error is "Couldn't save settings: {}".
std::expected<void, std::string> save_settings(const std::filesystem::path& data_folder,
                                               const AppSettings& settings);

// {"titleModel":…,"theme":…,"canvasFolder":…}, null for an absent field.
std::string serialize_settings(const AppSettings& settings);

// Held by every writer from before it reads the file until its new content is in place.
std::mutex& settings_lock();

}  // namespace ramifex::app
