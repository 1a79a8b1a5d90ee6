// A stand-in for the application with the default helper command: once a line arrives on its
// input it reads the file named by its argument through an extraction child and prints the
// text. Started in the extraction role it answers "running image", so a test can tell whether
// the child was this very image or whatever lies at its path by then.
#include <cstdio>
#include <iostream>
#include <string>
#include <string_view>

#include "core/attachments/extract_helper.hpp"

int main(int argc, char** argv) {
  using namespace ramifex::attachments;
  if (argc > 1 && std::string_view(argv[1]) == "--ramifex-extract") {
    std::fputs("running image", stdout);
    return 0;
  }
  if (argc != 2) return 64;
  std::string line;
  std::getline(std::cin, line);
  const ExtractOutcome outcome = run_extract_helper(AttachmentKind::Text, argv[1], 30, never_cancelled);
  std::fputs(outcome.text.c_str(), stdout);
  return 0;
}
