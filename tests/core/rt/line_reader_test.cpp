#include "core/rt/line_reader.hpp"

#include <gtest/gtest.h>

#include <csignal>

#include <string>
#include <thread>
#include <vector>

namespace ramifex::rt {
namespace {

// Every line of what a writer thread puts into a pipe, read until the reader gives up.
std::vector<std::string> read_all(const std::string& written, std::size_t max_line_bytes) {
  // The writer's rest fails once the reader has given up, as a write to a gone child does in
  // the application, which ignores SIGPIPE.
  std::signal(SIGPIPE, SIG_IGN);
  auto pipe = make_pipe();
  EXPECT_TRUE(pipe);
  std::thread writer([&, out = std::move(pipe->write)]() mutable {
    (void)out.write_all(written);
  });
  LineReader reader(std::move(pipe->read), max_line_bytes);
  std::vector<std::string> lines;
  do {
    while (auto line = reader.next_line()) lines.emplace_back(*line);
  } while (reader.fill());
  // Closing the read end lets a writer blocked on a full pipe finish.
  { LineReader gone = std::move(reader); }
  writer.join();
  return lines;
}

TEST(LineReader, LinesComeOutWholeWhateverTheReadsCut) {
  // Lines of many lengths, so that reads end inside lines at many points, one of them longer
  // than several reads.
  std::vector<std::string> lines;
  for (std::size_t n = 0; n < 3000; ++n) lines.push_back(std::string(n % 97, static_cast<char>('a' + n % 26)));
  lines.push_back(std::string(LineReader::kReadBytes * 3 + 5, 'z'));
  lines.push_back("");
  lines.push_back("last");
  std::string written;
  for (const std::string& line : lines) written += line + "\n";

  EXPECT_EQ(read_all(written, 1 << 20), lines);
}

TEST(LineReader, ALineBeyondTheCapEndsTheOutput) {
  const std::string written = "first\n" + std::string(LineReader::kReadBytes * 4, 'x') + "\nafter\n";
  EXPECT_EQ(read_all(written, LineReader::kReadBytes * 2), std::vector<std::string>{"first"});
}

}  // namespace
}  // namespace ramifex::rt
