// Random threads written and read back: every field and block text comes back, except that
// CR LF in a block's text reads as LF (so a CR that ends a line is lost) and a cost that is
// not finite reads as absent.
#include <gtest/gtest.h>

#include <limits>
#include <random>

#include "core/model/ids.hpp"
#include "core/store/thread_md.hpp"

namespace ramifex::store {
namespace {

using model::Message;
using model::MessageRole;
using model::Thread;

const std::vector<std::string> LINE_PIECES = {
    "<!-- rx:b b_000000000001 0 -->", "<!-- rx:msg m_000000000001 user 2026-03-01T09:30:00Z -->",
    "<!-- rx:", "<!-- rx:junk -->", "\\", "\\\\", "\\\\\\", "### x", "### You", "---", "text",
    " ", "\t", "\r", "\r\n", "\n", "\n", "é🙂", "\"q\"", std::string(1, '\0'), "📎 [a](b)",
};

std::string random_text(std::mt19937& random, int max_pieces) {
  std::uniform_int_distribution<int> count(0, max_pieces);
  std::uniform_int_distribution<std::size_t> pick(0, LINE_PIECES.size() - 1);
  std::string text;
  for (int n = count(random); n > 0; --n) text += LINE_PIECES[pick(random)];
  return text;
}

// A one-line frontmatter value: anything but LF, which the writer escapes anyway.
std::string random_field(std::mt19937& random) { return random_text(random, 4); }

text::Instant random_instant(std::mt19937& random) {
  std::uniform_int_distribution<std::int64_t> seconds(-62167219200, 253402300799);  // 0000..9999
  const std::uint32_t fractions[] = {0, 250'000'000, 125'000, 1, 999'999'999};
  std::uniform_int_distribution<std::size_t> fraction(0, 4);
  return {seconds(random), fractions[fraction(random)]};
}

Thread random_thread(std::mt19937& random) {
  std::bernoulli_distribution coin;
  Thread thread;
  thread.id = model::new_id('t');
  thread.name = random_field(random);
  thread.description = random_field(random);
  thread.model = random_field(random);
  thread.created = random_instant(random);
  if (coin(random)) thread.parent = model::Anchor{random_field(random), random_field(random)};
  if (coin(random)) {
    const std::optional<double> costs[] = {std::nullopt, 0.0, 1.0, 0.1, 1e22, -2.5e-7,
                                           std::numeric_limits<double>::quiet_NaN(),
                                           std::numeric_limits<double>::infinity()};
    std::uniform_int_distribution<std::size_t> cost(0, std::size(costs) - 1);
    thread.usage = model::TokenUsage{random(), std::numeric_limits<std::uint64_t>::max(),
                                     costs[cost(random)]};
  }
  thread.named_by_user = coin(random);
  std::uniform_int_distribution<int> messages(0, 4);
  std::uniform_int_distribution<int> blocks(0, 3);
  std::uniform_int_distribution<int> role(0, 2);
  std::uniform_int_distribution<int> depth(0, 255);
  for (int m = messages(random); m > 0; --m) {
    Message message{model::new_id('m'), static_cast<MessageRole>(role(random)),
                    random_instant(random), {}};
    for (int b = blocks(random); b > 0; --b) {
      message.blocks.push_back(
          {model::new_id('b'), random_text(random, 8), static_cast<std::uint8_t>(depth(random))});
    }
    thread.messages.push_back(std::move(message));
  }
  return thread;
}

// What reading gives back for a thread that was written.
Thread as_read_back(Thread thread) {
  if (thread.usage && thread.usage->cost_usd && !std::isfinite(*thread.usage->cost_usd)) {
    thread.usage->cost_usd.reset();
  }
  for (Message& message : thread.messages) {
    for (model::Block& block : message.blocks) {
      // The text is followed by a line feed in the file, so a CR at its very end pairs
      // with that one and is lost as well.
      const std::string written = block.md + "\n";
      std::string md;
      for (std::size_t i = 0; i < written.size(); ++i) {
        if (written[i] == '\r' && i + 1 < written.size() && written[i + 1] == '\n') continue;
        md += written[i];
      }
      md.pop_back();
      block.md = std::move(md);
    }
  }
  return thread;
}

TEST(ThreadMd, RandomThreadsRoundTrip) {
  std::mt19937 random(1103);
  for (int round = 0; round < 3000; ++round) {
    const Thread thread = random_thread(random);
    const std::string text = render_thread_md(thread);
    const auto back = parse_thread_md(text);
    ASSERT_TRUE(back.has_value()) << back.error() << "\n" << text;
    ASSERT_EQ(*back, as_read_back(thread)) << "round " << round << "\n" << text;
    // What was read is written again byte for byte.
    ASSERT_EQ(render_thread_md(*back), render_thread_md(as_read_back(thread)));
  }
}

}  // namespace
}  // namespace ramifex::store
