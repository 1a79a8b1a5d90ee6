/*
 * Loads a built web page into memory and checks it before it is embedded. read_page turns a folder
 * into a list of files sorted by key, and that order is a precondition for the lookups in
 * unresolved_references and script_hashes, which search by bisection. Both pull references out of
 * the raw text with regular expressions rather than a parser, turn them into keys through key_of,
 * and look those keys up in the list. Failures come back as message strings for the caller to
 * print.
 */
#include "tools/embed/page_files.hpp"

#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>
#include <optional>
#include <regex>
#include <system_error>

#include <fmt/core.h>
#include <sodium.h>

namespace ramifex::embed {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kDocumentKey = "/index.html";

struct MediaType {
  std::string_view ending;
  std::string_view type;
};

// Matching is case-sensitive. No ending here is a suffix of another (".mjs" does not end in
// ".js"), so the order of the entries does not matter.
constexpr std::array kMediaTypes{
    MediaType{".html", "text/html"},      MediaType{".js", "text/javascript"},
    MediaType{".mjs", "text/javascript"}, MediaType{".css", "text/css"},
    MediaType{".woff2", "font/woff2"},    MediaType{".woff", "font/woff"},
    MediaType{".svg", "image/svg+xml"},   MediaType{".png", "image/png"},
    MediaType{".ico", "image/x-icon"},    MediaType{".json", "application/json"},
    MediaType{".txt", "text/plain"},      MediaType{".wasm", "application/wasm"},
};

// Needs `files` sorted by key. The result points into the vector, so it is valid only while the
// vector is unchanged; null means no such key.
const PageFile* find(const std::vector<PageFile>& files, std::string_view key) {
  auto it = std::lower_bound(files.begin(), files.end(), key,
                             [](const PageFile& f, std::string_view k) { return f.key < k; });
  return it != files.end() && it->key == key ? &*it : nullptr;
}

// The key a reference inside `from` names, or nothing when it names no file of the page.
std::optional<std::string> key_of(std::string_view from, std::string reference) {
  if (reference.starts_with("data:") || reference.starts_with("#")) return std::nullopt;
  // The query and fragment are not part of a file's name: "a.woff2?v=2#x" becomes "a.woff2".
  if (auto cut = reference.find_first_of("?#"); cut != std::string::npos) reference.resize(cut);
  fs::path target = reference.starts_with("/")
                        ? fs::path(reference)
                        : fs::path(from).parent_path() / fs::path(reference);
  // Normalizing works on the text alone, without touching the disk: "../img/a.png" inside
  // "/assets/app.css" gives "/assets/../img/a.png", then "/img/a.png". A full URL gets no special
  // case; it is joined like a relative path.
  return target.lexically_normal().generic_string();
}

std::string sha256_source(std::string_view text) {
  std::array<unsigned char, crypto_hash_sha256_BYTES> digest{};
  crypto_hash_sha256(digest.data(), reinterpret_cast<const unsigned char*>(text.data()), text.size());
  // The encoded length counts the closing NUL (32 digest bytes give 44 characters plus 1), which
  // is what ends the text for the format call below.
  std::array<char, sodium_base64_ENCODED_LEN(crypto_hash_sha256_BYTES, sodium_base64_VARIANT_ORIGINAL)> b64{};
  sodium_bin2base64(b64.data(), b64.size(), digest.data(), digest.size(), sodium_base64_VARIANT_ORIGINAL);
  return fmt::format("'sha256-{}'", b64.data());
}

void collect(const std::regex& pattern, const PageFile& file, std::vector<std::string>& missing,
             const std::vector<PageFile>& files) {
  for (std::sregex_iterator it(file.bytes.begin(), file.bytes.end(), pattern), end; it != end; ++it) {
    std::string reference;
    // The patterns have one group per quoting style (double, single, none), and one of them takes
    // part in a match, so the loop picks whichever did.
    for (std::size_t group = 1; group < it->size(); ++group) {
      if ((*it)[group].matched) reference = (*it)[group].str();
    }
    auto key = key_of(file.key, reference);
    if (key && !find(files, *key)) missing.push_back(fmt::format("{}: {}", file.key, reference));
  }
}

}  // namespace

std::string media_type_for(std::string_view key) {
  for (const auto& m : kMediaTypes) {
    if (key.ends_with(m.ending)) return std::string(m.type);
  }
  return "application/octet-stream";
}

std::expected<std::vector<PageFile>, std::string> read_page(const fs::path& dist) {
  std::vector<PageFile> files;
  std::error_code ec;
  fs::recursive_directory_iterator it(dist, ec), end;
  if (ec) return std::unexpected(fmt::format("cannot read the page folder {}: {}", dist.string(), ec.message()));
  for (; it != end; it.increment(ec)) {
    if (ec) return std::unexpected(fmt::format("cannot read the page folder {}: {}", dist.string(), ec.message()));
    if (!it->is_regular_file()) continue;
    std::ifstream in(it->path(), std::ios::binary);
    std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // A file that could not be opened has failbit without eofbit, so it is reported here instead
    // of being embedded as empty.
    if (!in.good() && !in.eof()) return std::unexpected(fmt::format("cannot read {}", it->path().string()));
    // With `dist` "ui/dist", the file "ui/dist/assets/a.js" gets the key "/assets/a.js", with
    // forward slashes on every platform.
    std::string key = "/" + it->path().lexically_relative(dist).generic_string();
    files.push_back({key, std::move(bytes), media_type_for(key)});
  }
  // Directory iteration order is unspecified; find needs this order, compared the same way.
  std::sort(files.begin(), files.end(), [](const PageFile& a, const PageFile& b) { return a.key < b.key; });
  if (!find(files, kDocumentKey)) {
    return std::unexpected(fmt::format("the page folder {} has no index.html", dist.string()));
  }
  return files;
}

std::vector<std::string> unresolved_references(const std::vector<PageFile>& files) {
  static const std::regex html_ref(R"re(\b(?:src|href)\s*=\s*(?:"([^"]*)"|'([^']*)'|([^\s>"']+)))re",
                                   std::regex::icase);
  static const std::regex css_ref(R"re(url\(\s*(?:"([^"]*)"|'([^']*)'|([^)"'\s]*))\s*\))re",
                                  std::regex::icase);
  std::vector<std::string> missing;
  for (const auto& file : files) {
    if (file.key == kDocumentKey) collect(html_ref, file, missing, files);
    if (file.media_type == "text/css") collect(css_ref, file, missing, files);
  }
  return missing;
}

std::expected<std::vector<std::string>, std::string> script_hashes(const std::vector<PageFile>& files) {
  static const std::regex script(R"re(<script\b([^>]*)>([\s\S]*?)</script\s*>)re", std::regex::icase);
  static const std::regex src(R"re(\bsrc\s*=\s*(?:"([^"]*)"|'([^']*)'|([^\s>"']+)))re", std::regex::icase);
  const PageFile* document = find(files, kDocumentKey);
  if (!document) return std::unexpected(std::string("the page has no index.html"));
  // A negative result is the failure; 1 means the library was already initialized.
  if (sodium_init() < 0) return std::unexpected(std::string("libsodium failed to start"));
  std::vector<std::string> hashes;
  const std::string& html = document->bytes;
  for (std::sregex_iterator it(html.begin(), html.end(), script), end; it != end; ++it) {
    std::string attributes = (*it)[1].str();
    std::smatch named;
    if (!std::regex_search(attributes, named, src)) {
      // The hash covers the exact text between the tags, whitespace included, because browsers
      // compare it that way.
      hashes.push_back(sha256_source((*it)[2].str()));
      continue;
    }
    std::string reference;
    for (std::size_t group = 1; group < named.size(); ++group) {
      if (named[group].matched) reference = named[group].str();
    }
    auto key = key_of(document->key, reference);
    // Unlike in collect, a reference without a key, such as "data:", is an error here, since there
    // is no file to hash.
    const PageFile* file = key ? find(files, *key) : nullptr;
    if (!file) return std::unexpected(fmt::format("{}: {}", document->key, reference));
    hashes.push_back(sha256_source(file->bytes));
  }
  return hashes;
}

}  // namespace ramifex::embed
