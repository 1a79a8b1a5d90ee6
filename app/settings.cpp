/*
 * Loads the settings from file text through a JSON node to AppSettings, and writes them back under
 * the same three keys. A failure at any stage of loading discards the whole file in favour of the
 * defaults, not just the faulty field. Neither loading nor saving takes settings_lock(): a caller
 * that changes a setting has to hold it across load, edit and save, or a concurrent change can be
 * overwritten.
 */
#include "app/settings.hpp"

#include <array>
#include <atomic>

#include <fmt/format.h>

#include "core/json/error.hpp"
#include "core/json/parse.hpp"
#include "core/json/stream_writer.hpp"
#include "core/model/io_error.hpp"
#include "core/store/numbered_write.hpp"
#include "core/store/file_read.hpp"

namespace ramifex::app {

namespace fs = std::filesystem;

namespace {

// Indexed by the numeric value of Theme, so the order must match the enum: Theme::Dark is 2 and
// gives "dark", and parse_theme casts index 2 back to Theme::Dark.
constexpr std::array<std::string_view, 3> kThemeWords{"auto", "light", "dark"};
constexpr std::string_view kTitleModelKey = "titleModel";
constexpr std::string_view kThemeKey = "theme";
constexpr std::string_view kCanvasFolderKey = "canvasFolder";

// One counter for all saves of this process, passed by reference to the numbered writer; it starts
// at 0 again in each run.
std::atomic<std::uint64_t> next_temporary{0};

std::string save_failed(const model::IoError& error) {
  return fmt::format("Couldn't save settings: {}", error.to_string());
}

// The three fields' readers; false when the value makes the whole file invalid.
bool read_title_model(const json::Node& value, AppSettings& out) {
  if (value.is_null()) {
    out.title_model.reset();
    return true;
  }
  if (!value.is_string()) return false;
  out.title_model = value.string;
  return true;
}

// Never rejects the file: null, a number or an unknown word gives Auto. The match is
// case-sensitive, so "Dark" is Auto too.
void read_theme(const json::Node& value, AppSettings& out) {
  out.theme = Theme::Auto;
  if (value.is_string() && value.string == "dark") out.theme = Theme::Dark;
  if (value.is_string() && value.string == "light") out.theme = Theme::Light;
}

void read_canvas_folder(const json::Node& value, AppSettings& out) {
  out.canvas_folder = value.is_string() ? std::optional(value.string) : std::nullopt;
}

// The index is both the position in the array form and the position in kKeys, so the two orders
// must stay equal. Callers pass 0 to 2, and the default case stands for 2.
bool read_field(std::size_t index, const json::Node& value, AppSettings& out) {
  switch (index) {
    case 0:
      return read_title_model(value, out);
    case 1:
      read_theme(value, out);
      return true;
    default:
      read_canvas_folder(value, out);
      return true;
  }
}

std::optional<AppSettings> read_settings(const json::Node& node) {
  AppSettings settings;
  if (node.is_array()) {
    // The array form is positional and may be short: ["m"] sets the title model and leaves the
    // theme Auto and the folder absent, while four items reject the file.
    if (node.items.size() > 3) return std::nullopt;
    for (std::size_t i = 0; i < node.items.size(); ++i) {
      if (!read_field(i, node.items[i], settings)) return std::nullopt;
    }
    return settings;
  }
  if (!node.is_object()) return std::nullopt;
  constexpr std::array kKeys{kTitleModelKey, kThemeKey, kCanvasFolderKey};
  std::array<bool, 3> seen{};
  for (const json::Member& member : node.members) {
    for (std::size_t i = 0; i < kKeys.size(); ++i) {
      if (member.key != kKeys[i]) continue;
      // The exchange marks the key as seen and returns whether it already was, so a repeated known
      // key rejects the file even when both values agree. Unknown keys never get here and are
      // ignored.
      if (std::exchange(seen[i], true) || !read_field(i, member.value, settings)) return std::nullopt;
    }
  }
  return settings;
}

void write_optional(json::StreamWriter& out, const std::optional<std::string>& value) {
  if (value) {
    out.string(*value);
  } else {
    out.null();
  }
}

std::string settings_text(const AppSettings& settings, json::StreamWriter::Style style) {
  std::string text;
  json::StreamWriter out(text, style);
  out.begin_object();
  out.key(kTitleModelKey);
  write_optional(out, settings.title_model);
  out.key(kThemeKey);
  out.string(theme_word(settings.theme));
  out.key(kCanvasFolderKey);
  write_optional(out, settings.canvas_folder);
  out.end_object();
  return text;
}

}  // namespace

std::string_view theme_word(Theme theme) { return kThemeWords[static_cast<std::size_t>(theme)]; }

std::expected<Theme, std::string> parse_theme(std::string_view word) {
  for (std::size_t i = 0; i < kThemeWords.size(); ++i) {
    if (word == kThemeWords[i]) return static_cast<Theme>(i);
  }
  return std::unexpected(json::unknown_variant(word, kThemeWords, {}).text());
}

AppSettings load_settings(const fs::path& data_folder) {
  auto text = store::read_text_file(data_folder / kSettingsFile);
  // A missing file is treated like an unreadable one: both give the defaults, without an error.
  if (!text) return {};
  // The strict reader refuses an empty text, trailing text and any other top-level value.
  auto node = json::parse(*text);
  if (!node) return {};
  return read_settings(*node).value_or(AppSettings{});
}

std::expected<void, std::string> save_settings(const fs::path& data_folder, const AppSettings& settings) {
  std::error_code error;
  // An existing folder is not an error here, and the error-code overload reports file system
  // failures without throwing.
  fs::create_directories(data_folder, error);
  if (error) return std::unexpected(save_failed(model::IoError::from_errno(error.value())));
  const fs::path target = data_folder / kSettingsFile;
  std::string text = settings_text(settings, json::StreamWriter::Style::Pretty);
  text += '\n';
  auto written = store::write_atomic_numbered(target, text, next_temporary);
  if (!written) return std::unexpected(save_failed(written.error()));
  return {};
}

std::string serialize_settings(const AppSettings& settings) {
  return settings_text(settings, json::StreamWriter::Style::Compact);
}

std::mutex& settings_lock() {
  // A function-local static is initialised on the first call, and the language makes that safe
  // when several threads arrive at once.
  static std::mutex lock;
  return lock;
}

}  // namespace ramifex::app
