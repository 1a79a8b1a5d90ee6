// The update feed, "latest.json": the newest version, its notes and, per platform, the
// program's address and its minisign signature file in base64:
//   {"version":"0.1.3","notes":"…","pub_date":"…","platforms":{"linux-x86_64":{"url":…,"signature":…}}}
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace ramifex::updater {

struct FeedRelease {
  std::string version;
  std::string notes;      // "" when the feed has none
  std::string url;        // of the program itself
  std::string signature;  // the signature file's text
};

// The release for `platform_key`, or a sentence: a feed that does not read, names no valid
// version, or has no entry for this platform.
std::expected<FeedRelease, std::string> parse_update_feed(std::string_view text, std::string_view platform_key);

}  // namespace ramifex::updater
