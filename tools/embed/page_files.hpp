// Reading the built page (ui/dist) for embedding: its files with their keys and media types,
// the check that every reference in the document and the stylesheets resolves, and the
// content-policy hashes of the document's scripts.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace ramifex::embed {

struct PageFile {
  std::string key;  // the path below the page folder, with a leading "/"
  std::string bytes;
  std::string media_type;
};

// The media type the page's files are served with; unknown endings are plain bytes.
std::string media_type_for(std::string_view key);

// Every regular file below `dist`, sorted by key. Fails when the folder cannot be read or
// when it holds no "/index.html".
std::expected<std::vector<PageFile>, std::string> read_page(const std::filesystem::path& dist);

// The references (src, href, url()) of "/index.html" and of every stylesheet that do not
// resolve to a key of `files`, each as "{file}: {reference}". Inline data and fragment-only
// references need no file.
std::vector<std::string> unresolved_references(const std::vector<PageFile>& files);

// The policy hashes ("'sha256-...'") of the document's scripts, in document order: an inline
// script's text, or the file an external script names.
std::expected<std::vector<std::string>, std::string> script_hashes(const std::vector<PageFile>& files);

}  // namespace ramifex::embed
