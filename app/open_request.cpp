#include "app/open_request.hpp"

#include "app/app_handle.hpp"
#include "app/page_events.hpp"
#include "core/store/package.hpp"
#include "core/store/path_text.hpp"

namespace ramifex::app {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kFileScheme = "file:";

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<std::string> percent_decoded(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    if (i + 2 >= text.size()) return std::nullopt;
    int high = hex_value(text[i + 1]);
    int low = hex_value(text[i + 2]);
    // A NUL byte would cut the path short wherever the system reads it.
    if (high < 0 || low < 0 || high * 16 + low == 0) return std::nullopt;
    out += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return out;
}

// Host names compare without regard to ASCII case.
bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace

void PendingOpen::replace(fs::path path) {
  std::lock_guard lock(mutex_);
  path_ = std::move(path);
}

std::optional<fs::path> PendingOpen::take() {
  std::lock_guard lock(mutex_);
  return std::exchange(path_, std::nullopt);
}

bool is_package_path(const fs::path& path) {
  // The extension after the last dot is "ramifex" exactly when the name ends in the suffix;
  // something must stand before it.
  const std::string name = path.filename().string();
  auto stem = store::strip_package_suffix(name);
  return stem && !stem->empty();
}

std::optional<fs::path> file_url_path(std::string_view url) {
  // The scheme is not looked at: whatever stands before the first ":" is skipped.
  const auto colon = url.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  std::string_view rest = url.substr(colon + 1);
  // Neither the query nor the fragment is part of the path.
  rest = rest.substr(0, rest.find_first_of("?#"));
  if (rest.starts_with("//")) {
    rest.remove_prefix(2);
    const auto slash = rest.find('/');
    std::string_view host = rest.substr(0, slash);
    if (!host.empty() && !equals_ignoring_ascii_case(host, "localhost")) return std::nullopt;
    if (slash == std::string_view::npos) return std::nullopt;
    rest.remove_prefix(slash);
  }
  if (!rest.starts_with('/')) return std::nullopt;
  auto decoded = percent_decoded(rest);
  if (!decoded) return std::nullopt;
  return fs::path(*decoded);
}

fs::path normalized_path(const fs::path& path) {
  fs::path out;
  for (const auto& part : path) {
    if (part.empty() || part == ".") continue;
    out /= part;
  }
  return out;
}

std::optional<fs::path> open_candidate(std::span<const std::string> urls) {
  for (auto url = urls.rbegin(); url != urls.rend(); ++url) {
    auto path = file_url_path(*url);
    if (!path) continue;
    fs::path candidate = normalized_path(*path);
    if (is_package_path(candidate)) return candidate;
    const std::string last = candidate.filename().string();
    if (last.empty()) continue;  // the root has no parent that could be a package
    fs::path parent = candidate.parent_path();
    if (is_package_path(parent)) return parent;
  }
  return std::nullopt;
}

void accept_open_request(AppHandle& app, std::span<const std::string> urls) {
  auto candidate = open_candidate(urls);
  if (!candidate) return;
  if (auto pending = app.state().find<PendingOpen>()) pending->replace(*candidate);
  app.emit(events::kCanvasOpenRequest, events::string_payload(store::path_text(*candidate)));
}

}  // namespace ramifex::app
