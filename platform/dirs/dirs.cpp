/*
 * Works out folder paths from the environment and GLib without creating or checking them. The data
 * and cache folders share one route: xdg_base picks the base, and below appends the bundle
 * identifier or passes on the missing base.
 */
#include "platform/dirs/dirs.hpp"

#include <cstdlib>

#include <glib.h>

namespace ramifex::dirs {
namespace {

// The XDG rule: the variable when it holds an absolute path, else the fallback below HOME.
std::optional<std::filesystem::path> xdg_base(const char* variable, const char* below_home) {
  // An empty or relative value is not absolute, so it counts as unset.
  if (const char* value = std::getenv(variable); value && std::filesystem::path(value).is_absolute()) {
    return std::filesystem::path(value);
  }
  const char* home = std::getenv("HOME");
  if (!home || !std::filesystem::path(home).is_absolute()) return std::nullopt;
  return std::filesystem::path(home) / below_home;
}

// bundle_id must be relative: joining an absolute path would discard the base.
std::optional<std::filesystem::path> below(std::optional<std::filesystem::path> base, std::string_view bundle_id) {
  if (!base) return std::nullopt;
  return *base / bundle_id;
}

}  // namespace

std::optional<std::filesystem::path> data_dir(std::string_view bundle_id) {
  return below(xdg_base("XDG_DATA_HOME", ".local/share"), bundle_id);
}

std::optional<std::filesystem::path> cache_dir(std::string_view bundle_id) {
  return below(xdg_base("XDG_CACHE_HOME", ".cache"), bundle_id);
}

std::optional<std::filesystem::path> documents_dir() {
  const char* dir = g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS);
  // GLib owns the string; the returned path holds a copy.
  if (!dir || !*dir) return std::nullopt;
  return std::filesystem::path(dir);
}

}  // namespace ramifex::dirs
