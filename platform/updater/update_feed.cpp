/*
 * Decodes the feed's JSON into private records, then picks out the release for one platform. The
 * two read functions describe the records, and parse_update_feed decodes, checks the version,
 * finds the platform and decodes its signature, in that order. The first step that fails decides
 * the sentence returned.
 */
#include "platform/updater/update_feed.hpp"

#include <map>
#include <optional>

#include <fmt/format.h>

#include "core/json/decode.hpp"
#include "platform/updater/minisign.hpp"
#include "platform/updater/semver.hpp"

namespace ramifex::updater {

namespace {

struct PlatformEntry {
  std::string url;
  std::string signature;
};

json::Status read(const json::Node& node, PlatformEntry& out) {
  return json::read_record(node, "struct PlatformEntry",
                           {json::required("url", out.url), json::required("signature", out.signature)});
}

struct Feed {
  std::string version;
  std::optional<std::string> notes;
  std::map<std::string, PlatformEntry> platforms;
};

json::Status read(const json::Node& node, Feed& out) {
  return json::read_record(node, "struct Feed",
                           {json::required("version", out.version), json::optional("notes", out.notes),
                            json::required("platforms", out.platforms)});
}

}  // namespace

std::expected<FeedRelease, std::string> parse_update_feed(std::string_view text, std::string_view platform_key) {
  auto feed = json::decode<Feed>(text);
  if (!feed) return std::unexpected(fmt::format("The update feed could not be read: {}", feed.error().text()));
  // The parsed version is used just as a check; the caller gets the feed's own text.
  if (!parse_semver(feed->version)) {
    return std::unexpected(fmt::format("The update feed names no valid version: {}", feed->version));
  }
  auto entry = feed->platforms.find(std::string(platform_key));
  if (entry == feed->platforms.end()) {
    return std::unexpected(fmt::format("The update feed has no release for {}.", platform_key));
  }
  // Just the chosen platform's signature is decoded, so a malformed one under another key does not
  // stop this release.
  auto signature = decode_base64(entry->second.signature);
  if (!signature) return std::unexpected(std::string("The update feed's signature is not base64."));
  return FeedRelease{feed->version, feed->notes.value_or(""), entry->second.url, std::move(*signature)};
}

}  // namespace ramifex::updater
