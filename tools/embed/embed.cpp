// Build-time program: embeds the built page into a generated C++ asset table.
// Usage: embed <page folder> <output .cpp>. The output is rewritten only when it changes.
#include <cstdio>
#include <fstream>
#include <iterator>

#include <fmt/core.h>

#include "tools/embed/asset_table.hpp"
#include "tools/embed/page_files.hpp"

namespace {

int fail(const std::string& message) {
  fmt::print(stderr, "embed: {}\n", message);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace ramifex::embed;
  if (argc != 3) return fail("usage: embed <page folder> <output .cpp>");
  auto files = read_page(argv[1]);
  if (!files) return fail(files.error());
  auto missing = unresolved_references(*files);
  for (const auto& reference : missing) fmt::print(stderr, "embed: unresolved reference {}\n", reference);
  if (!missing.empty()) return 1;
  auto hashes = script_hashes(*files);
  if (!hashes) return fail("unresolved script " + hashes.error());
  auto source = asset_table_source(*files, *hashes);
  if (!source) return fail(source.error());

  std::ifstream old(argv[2], std::ios::binary);
  if (old && std::string(std::istreambuf_iterator<char>(old), std::istreambuf_iterator<char>()) == *source) return 0;
  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  out << *source;
  out.close();
  if (!out) return fail(fmt::format("cannot write {}", argv[2]));
  return 0;
}
