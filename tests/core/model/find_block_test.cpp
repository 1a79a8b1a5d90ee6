#include <gtest/gtest.h>

#include "core/model/thread.hpp"

namespace ramifex::model {
namespace {

ThreadMap sample_threads() {
  ThreadMap threads;
  Thread a;
  a.id = "t_a";
  a.messages = {Message{"m_1", MessageRole::User, {}, {}},
                Message{"m_2", MessageRole::Assistant, {}, {{"b_x", "x", 0}, {"b_y", "y", 1}}},
                Message{"m_3", MessageRole::Assistant, {}, {{"b_y", "again", 0}}}};
  Thread b;
  b.id = "t_b";
  b.messages = {Message{"m_4", MessageRole::User, {}, {{"b_only_in_b", "z", 0}}}};
  Thread empty;
  empty.id = "t_empty";
  threads[a.id] = a;
  threads[b.id] = b;
  threads[empty.id] = empty;
  return threads;
}

TEST(FindBlock, FindsTheFirstMatchInTheAnchorsThread) {
  const ThreadMap threads = sample_threads();
  const auto found = find_block(threads, {"t_a", "b_y"});
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->thread, &threads.at("t_a"));
  EXPECT_EQ(found->message, 1u);
  EXPECT_EQ(found->block, 1u);
}

TEST(FindBlock, ReportsWhatIsMissing) {
  const ThreadMap threads = sample_threads();
  struct Case {
    Anchor anchor;
    const char* error;
  };
  const Case cases[] = {
      {{"t_none", "b_x"}, "No such thread: t_none"},
      {{"t_none", "b_only_in_b"}, "No such thread: t_none"},
      {{"t_a", "b_only_in_b"}, "No such block b_only_in_b in thread t_a"},
      {{"t_empty", "b_x"}, "No such block b_x in thread t_empty"},
      {{"t_b", ""}, "No such block  in thread t_b"},
  };
  for (const auto& c : cases) {
    const auto found = find_block(threads, c.anchor);
    ASSERT_FALSE(found.has_value()) << c.error;
    EXPECT_EQ(found.error(), CoreError::message(c.error));
  }
}

}  // namespace
}  // namespace ramifex::model
