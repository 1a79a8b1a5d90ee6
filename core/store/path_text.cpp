/*
 * Turns paths into UTF-8 text, either whole or as the last ordinary component, found by walking
 * the path from front to back.
 */
#include "core/store/path_text.hpp"

#include "core/text/utf8.hpp"

namespace ramifex::store {

std::string path_text(const std::filesystem::path& path) {
  return text::decode_utf8_lossy(path.native());
}

std::optional<std::string> last_path_name(const std::filesystem::path& path) {
  std::optional<std::string> last;
  for (const std::filesystem::path& part : path) {
    const std::string& native = part.native();
    // A trailing separator or a "." names the folder before it.
    if (native.empty() || native == ".") continue;
    // Forgets the name seen so far: "a/b/.." yields none, while "a/../c" still yields "c".
    if (native == "/" || native == "..") {
      last.reset();
    } else {
      last = text::decode_utf8_lossy(native);
    }
  }
  return last;
}

}  // namespace ramifex::store
