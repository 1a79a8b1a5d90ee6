#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/providers/sse.hpp"

namespace ramifex::providers {
namespace {

std::vector<SseEvent> decode_whole(std::string_view bytes) {
  SseDecoder decoder;
  return sse_take_lines(decoder, bytes);
}

SseEvent data(std::string text) { return SseEvent{std::move(text), std::nullopt}; }
SseEvent named(std::string text, std::string name) { return SseEvent{std::move(text), std::move(name)}; }

struct Case {
  const char* what;
  std::string bytes;
  std::vector<SseEvent> events;
};

TEST(SseDecoder, DecodesTheTableOfStreams) {
  const std::vector<Case> cases = {
      {"two data lines join with a line feed", "data: a\ndata:b\n\n", {data("a\nb")}},
      {"one leading space is stripped, not two", "data:  x\n\n", {data(" x")}},
      {"CRLF line ends lose their CR", "data: a\r\n\r\n", {data("a")}},
      {"a CR inside a line stays", "data: a\rb\n\n", {data("a\rb")}},
      {"a lone CR is not a line end", "data: a\rdata: b\n\n", {data("a\rdata: b")}},
      {"only one trailing CR is dropped", "data: a\r\r\n\n", {data("a\r")}},
      {"comments and id/retry change nothing", ": hi\nid: 7\nretry: 10\ndata: x\n\n", {data("x")}},
      {"an event name travels with its data", "event: ping\ndata: x\n\n", {named("x", "ping")}},
      {"the last event name wins", "event: a\nevent: b\ndata: x\n\n", {named("x", "b")}},
      {"an event without data dispatches nothing and forgets its name",
       "event: lost\n\ndata: x\n\n", {data("x")}},
      {"[DONE] is swallowed", "data: [DONE]\n\n", {}},
      {"[DONE] only when it is the whole data", "data: [DONE]\ndata: more\n\n", {data("[DONE]\nmore")}},
      {"a line without a colon is a field with an empty value", "data\n\n", {data("")}},
      {"an empty data value still dispatches", "data:\n\n", {data("")}},
      {"unknown fields are ignored", "foo: bar\ndata: x\n\n", {data("x")}},
      {"field names are case-sensitive", "Data: x\n\n", {}},
      {"a colon in the value is kept", "data: {\"a\":1}\n\n", {data("{\"a\":1}")}},
      {"no blank line, no event", "data: x\n", {}},
      {"several events in one chunk", "data: 1\n\ndata: 2\n\n", {data("1"), data("2")}},
      {"blank lines between events dispatch nothing", "\n\ndata: 1\n\n\n", {data("1")}},
      {"invalid UTF-8 becomes U+FFFD", "data: a\xff" "b\n\n", {data("a\xEF\xBF\xBD" "b")}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(decode_whole(c.bytes), c.events) << c.what;
  }
}

TEST(SseDecoder, ALineSplitOverTwoChunksIsDecodedOnceItsLineFeedArrives) {
  SseDecoder decoder;
  EXPECT_TRUE(sse_take_lines(decoder, "data: hel").empty());
  EXPECT_TRUE(sse_take_lines(decoder, "lo\n").empty());
  EXPECT_EQ(sse_take_lines(decoder, "\n"), std::vector<SseEvent>{data("hello")});
}

// Every way of cutting a stream into two or three chunks gives the same events.
TEST(SseDecoder, EverySplitPointGivesTheSameEvents) {
  const std::string stream =
      ": comment\r\nevent: delta\r\ndata: {\"t\":\"h\xc3\xa9llo\"}\r\n\r\n"
      "data: a\ndata:b\n\nevent: x\n\ndata: [DONE]\n\ndata: \xe2\x82\xac\n\n";
  const std::vector<SseEvent> whole = decode_whole(stream);
  ASSERT_EQ(whole.size(), 3u);
  for (std::size_t i = 0; i <= stream.size(); ++i) {
    for (std::size_t j = i; j <= stream.size(); j += 7) {
      SseDecoder decoder;
      std::vector<SseEvent> events = sse_take_lines(decoder, std::string_view(stream).substr(0, i));
      for (auto& e : sse_take_lines(decoder, std::string_view(stream).substr(i, j - i))) events.push_back(e);
      for (auto& e : sse_take_lines(decoder, std::string_view(stream).substr(j))) events.push_back(e);
      ASSERT_EQ(events, whole) << "split at " << i << " and " << j;
    }
  }
}

TEST(SseDecoder, ByteByByteGivesTheSameEvents) {
  const std::string stream = "data: one\r\n\r\nevent: e\ndata: two\ndata: three\n\n";
  SseDecoder decoder;
  std::vector<SseEvent> events;
  for (char c : stream) {
    for (auto& e : sse_take_lines(decoder, std::string_view(&c, 1))) events.push_back(e);
  }
  EXPECT_EQ(events, decode_whole(stream));
}

TEST(SseDecoder, ALineLongerThanTheBoundOverflows) {
  SseDecoder decoder;
  decoder.max_event_bytes = 16;
  EXPECT_EQ(sse_take_lines(decoder, "data: 1\n\ndata: 0123456789"), std::vector<SseEvent>{data("1")});
  EXPECT_FALSE(decoder.overflowed);
  EXPECT_TRUE(sse_take_lines(decoder, "abcdefgh").empty());
  EXPECT_TRUE(decoder.overflowed);
  EXPECT_TRUE(sse_take_lines(decoder, "\n\ndata: 2\n\n").empty()) << "nothing after the overflow";
}

TEST(SseDecoder, AnEventWhoseDataGrowsPastTheBoundOverflows) {
  SseDecoder decoder;
  decoder.max_event_bytes = 16;
  std::vector<SseEvent> events = sse_take_lines(decoder, "data: 0123456789\ndata: 0123456789\n\n");
  EXPECT_TRUE(events.empty());
  EXPECT_TRUE(decoder.overflowed);
}

TEST(SseDecoder, EventsUpToTheBoundPass) {
  SseDecoder decoder;
  decoder.max_event_bytes = 16;
  EXPECT_EQ(sse_take_lines(decoder, "data: 0123456789abcdef\n\n"),
            std::vector<SseEvent>{data("0123456789abcdef")});
  EXPECT_FALSE(decoder.overflowed);
}

}  // namespace
}  // namespace ramifex::providers
