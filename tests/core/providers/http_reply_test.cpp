/*
 * Runs stream_http_reply against a server on the loopback interface and compares the events that
 * reach the reply channel. Scripts decide what the server sends, in which pieces, and whether it
 * then stalls or closes; a tiny event format stands in for a real provider's. The tests cover the
 * stream's decoding, the sentences for failures, cancelling, and the limits on what is read. Where
 * a reply should give up by itself, the server stalls and the test also waits for the connection
 * to be hung up.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/providers/http_reply.hpp"
#include "tests/support/loopback_http_server.hpp"
#include "tests/support/running_reply.hpp"
#include "tests/support/stream_events.hpp"

namespace ramifex::providers {
namespace {

using engine::StreamEvent;
using testing::Framing;
using testing::LoopbackHttpServer;
using testing::RunningReply;
using testing::Script;
using Events = std::vector<StreamEvent>;
using namespace std::chrono_literals;
using testing::events::delta;
using testing::events::done;
using testing::events::error;
using testing::sse;

// Appears in some error texts below, where it must come out as [key].
constexpr std::string_view kKey = "sk-secret";

// A small protocol of its own: {"d": text} is a delta, {"end": true} finishes, {"err": text}
// is an error event.
std::optional<StreamEvent> handle(const nlohmann::json& event) {
  if (event.contains("d")) return delta(event["d"].get<std::string>());
  if (event.contains("end")) return done();
  if (event.contains("err")) return error(event["err"].get<std::string>());
  return std::nullopt;
}

// The outer lambda borrows start's arguments, so RunningReply has to call it before start returns.
// The body it makes owns copies of all it needs. It is mutable because running it moves the sender
// out, so it can run only once.
RunningReply start(const LoopbackHttpServer& server, rt::CancelToken token = {},
                   std::string key = std::string(kKey)) {
  return RunningReply([&](engine::ReplySender sender) -> engine::ReplyBody {
    return [sender = std::move(sender), token, key, url = server.base_url() + "/stream"]() mutable {
      stream_http_reply(ReplyStream{"Anthropic", key,
                                    HttpRequest{"POST", url, {{"x-api-key", key}}, "{}"},
                                    std::move(sender), token, handle});
    };
  });
}

TEST(HttpReply, TheSameEventsWhateverTheFramingAndTheSplits) {
  // Mixes what a reader has to cope with: CRLF and LF line ends, a comment line, and data that is
  // not JSON, which is skipped without ending the stream.
  const std::string stream = "data: {\"d\":\"he\"}\r\n\r\n: keep-alive\n\ndata: not json\n\n" +
                             sse(R"({"d":"llo"})") + "data: {\"end\":\ndata: true}\n\n";
  // Note the last event: two data lines joined by a line feed, which JSON reads as white space.
  const Events expected = {delta("he"), delta("llo"), done()};
  for (Framing framing : {Framing::Chunked, Framing::ContentLength, Framing::Close}) {
    // Size 1 sends every byte on its own, cutting through line ends and JSON alike; the last size
    // sends everything in one piece. Pieces must not show in the events.
    for (std::size_t split : {std::size_t{1}, std::size_t{3}, std::size_t{17}, stream.size()}) {
      std::vector<std::string> pieces;
      for (std::size_t at = 0; at < stream.size(); at += split) pieces.push_back(stream.substr(at, split));
      LoopbackHttpServer server;
      server.route("POST", "/stream", Script::stream(pieces, framing));
      RunningReply reply = start(server);
      EXPECT_EQ(reply.rest(), expected) << "framing " << static_cast<int>(framing) << " split " << split;
    }
  }
}

TEST(HttpReply, NothingIsDeliveredAfterAFinishingEvent) {
  LoopbackHttpServer server;
  // All four events travel in one piece, so the late ones have most likely arrived already when
  // the finishing event is handled. They must be dropped all the same.
  server.route("POST", "/stream",
               Script::stream({sse(R"({"d":"a"})") + sse(R"({"end":true})") + sse(R"({"d":"late"})") +
                               sse(R"({"err":"late"})")}));
  RunningReply reply = start(server);
  EXPECT_EQ(reply.rest(), (Events{delta("a"), done()}));
}

TEST(HttpReply, AStreamThatEndsOrBreaksEarlyDropped) {
  struct Case {
    const char* what;
    Script script;
  };
  // The second piece breaks off inside an event. Its half text must not become a delta.
  Script abrupt = Script::stream({sse(R"({"d":"a"})"), "data: {\"d\":\"unfini"});
  abrupt.steps.emplace_back(std::in_place_type<Script::CloseNow>);
  // Even a properly ended body counts as dropped when no finishing event came, because the reply
  // may be incomplete. The delta received before that is still delivered.
  const std::vector<Case> cases = {
      {"chunked stream ends cleanly", Script::stream({sse(R"({"d":"a"})")})},
      {"close-delimited stream ends", Script::stream({sse(R"({"d":"a"})")}, Framing::Close)},
      {"connection closes mid-chunk", abrupt},
  };
  for (const Case& c : cases) {
    LoopbackHttpServer server;
    server.route("POST", "/stream", c.script);
    RunningReply reply = start(server);
    EXPECT_EQ(reply.rest(), (Events{delta("a"), error("The connection to Anthropic dropped.")})) << c.what;
  }
}

TEST(HttpReply, ErrorEventsAreMaskedThenPrefixed) {
  struct Case {
    std::string message;
    std::string shown;
  };
  // A message that already begins with the provider's name gets no prefix, and every occurrence of
  // the key is replaced, not just the first.
  const std::vector<Case> cases = {
      {"Overloaded", "Anthropic: Overloaded"},
      {"Anthropic reported an error.", "Anthropic reported an error."},
      {"bad key sk-secret, really sk-secret", "Anthropic: bad key [key], really [key]"},
  };
  for (const Case& c : cases) {
    LoopbackHttpServer server;
    server.route("POST", "/stream", Script::stream({sse(nlohmann::json{{"err", c.message}}.dump())}));
    RunningReply reply = start(server);
    EXPECT_EQ(reply.rest(), Events{error(c.shown)});
  }
}

TEST(HttpReply, FailedStatusesGiveTheirSentence) {
  struct Case {
    int status;
    std::string body;
    std::string shown;
  };
  // 401 and 429 have fixed sentences that ignore the body. Other statuses show the message found
  // in the body, whether "error" is an object or a plain text, or else the body itself. A byte
  // that is not valid UTF-8 becomes the replacement character, EF BF BD.
  const std::vector<Case> cases = {
      {401, "{}", "Anthropic rejected the API key. Check it in Models & keys."},
      {429, "", "Anthropic is rate limiting requests. Try again in a moment."},
      {500, R"({"error":{"message":"Overloaded"}})", "Anthropic error 500: Overloaded"},
      {400, R"({"error":"key sk-secret is malformed"})", "Anthropic error 400: key [key] is malformed"},
      {302, "moved", "Anthropic error 302: moved"},  // redirects are not followed
      {500, "bad \xff byte", "Anthropic error 500: bad \xEF\xBF\xBD byte"},
  };
  for (const Case& c : cases) {
    LoopbackHttpServer server;
    Script script = Script::fixed(c.status, c.body);
    // Sent with every status, so a client that followed the redirect would make a second request
    // and fail the count below.
    script.headers.emplace_back("Location", server.base_url() + "/elsewhere");
    server.route("POST", "/stream", script);
    RunningReply reply = start(server);
    EXPECT_EQ(reply.rest(), Events{error(c.shown)}) << c.status;
    EXPECT_EQ(server.requests().size(), 1u);
  }
}

TEST(HttpReply, ATransportFailureIsPrefixed) {
  std::string url;
  {
    // Lives just long enough to hand out a port; after this block nothing listens there and
    // connecting fails.
    LoopbackHttpServer gone;
    url = gone.base_url();
  }
  RunningReply reply([&](engine::ReplySender sender) -> engine::ReplyBody {
    return [sender = std::move(sender), url]() mutable {
      stream_http_reply(ReplyStream{"OpenAI", "k", HttpRequest{"POST", url + "/x", {}, "{}"}, std::move(sender),
                                    rt::CancelToken(), handle});
    };
  });
  Events events = reply.rest();
  ASSERT_EQ(events.size(), 1u);
  const auto& message = std::get<StreamEvent::Error>(events[0].value).message;
  EXPECT_TRUE(message.starts_with("OpenAI: ")) << message;
  // The address must not reach the user through the transport's own error text.
  EXPECT_EQ(message.find(url), std::string::npos) << message;
}

TEST(HttpReply, AKeyThatCannotBeAHeaderIsRefusedBeforeAnyByteIsSent) {
  LoopbackHttpServer server;
  server.route("POST", "/stream", Script::stream({sse(R"({"end":true})")}));
  // The line break would end the header and start another one. The refusal therefore comes before
  // sending, and its text does not repeat the key.
  RunningReply reply = start(server, {}, "sk-1\r\nX-Injected: yes");
  EXPECT_EQ(reply.rest(), Events{error("Anthropic: a header value contains a character that can't be sent")});
  EXPECT_TRUE(server.requests().empty());
}

TEST(HttpReply, CancellingEndsTheReplySilentlyAndHangsUp) {
  struct Case {
    const char* what;
    Script script;
    bool wait_for_delta;
  };
  Script mid_body = Script::stream({sse(R"({"d":"a"})")});
  // Without the stall the body would simply end, and the reply would report a dropped connection
  // instead of waiting for the cancel.
  mid_body.steps.emplace_back(std::in_place_type<Script::Stall>);
  Script error_body = Script::fixed(500, "");
  error_body.framing = Framing::Close;  // the body is never complete
  error_body.steps = {Script::Head{}, Script::Bytes{"{\"error\":"}, Script::Stall{}};
  const std::vector<Case> cases = {
      {"before any response", Script::never_answer(), false},
      {"after the headers", Script::stall_after_head(), false},
      {"while the body streams", mid_body, true},
      {"while a failed status's body is read", error_body, false},
  };
  for (const Case& c : cases) {
    LoopbackHttpServer server;
    server.route("POST", "/stream", c.script);
    rt::CancelToken token;
    RunningReply reply = start(server, token);
    Events events;
    // Waits for a sign that the reply has got far enough: the first delta where the body streams,
    // otherwise the request's arrival at the server. Cancelling earlier would test only the case
    // of a token cancelled beforehand.
    if (c.wait_for_delta) {
      auto first = reply.next();
      ASSERT_TRUE(first.has_value()) << c.what;
      events.push_back(*first);
    } else {
      ASSERT_TRUE(server.wait_requests(1)) << c.what;
    }
    token.cancel();
    for (auto& event : reply.rest()) events.push_back(event);
    // Cancelling adds no event at all, neither done nor an error; a delta delivered earlier stays.
    EXPECT_EQ(events, c.wait_for_delta ? Events{delta("a")} : Events{}) << c.what;
    EXPECT_TRUE(server.wait_hang_ups(1)) << c.what;
  }
}

TEST(HttpReply, ACancelledTokenSendsNothing) {
  LoopbackHttpServer server;
  rt::CancelToken token;
  token.cancel();
  RunningReply reply = start(server, token);
  EXPECT_EQ(reply.rest(), Events{});
  EXPECT_TRUE(server.requests().empty());
}

TEST(HttpReply, AFailedStatusReadsAtMostAMebibyteOfBody) {
  LoopbackHttpServer server;
  Script script = Script::fixed(500, "");
  script.steps = {Script::Head{}};
  // Announces 64 MiB, but only 40 pieces of 64 KiB follow, 2.5 MiB in all, and then the server
  // stalls. A reader that waited for the whole body would not finish, while one that stops at 1
  // MiB does.
  script.headers.emplace_back("Content-Length", std::to_string(std::size_t{64} << 20));
  script.framing = Framing::Close;
  for (int i = 0; i < 40; ++i) script.steps.emplace_back(Script::Bytes{std::string(64 * 1024, 'x')});
  script.steps.emplace_back(std::in_place_type<Script::Stall>);
  server.route("POST", "/stream", script);
  RunningReply reply = start(server);
  // Of the text that was read, just the first 300 characters are shown.
  EXPECT_EQ(reply.rest(), Events{error("Anthropic error 500: " + std::string(300, 'x'))});
  EXPECT_TRUE(server.wait_hang_ups(1));
}

TEST(HttpReply, AnEventPastSixteenMebibytesDropsTheStream) {
  LoopbackHttpServer server;
  Script script = Script::stream({sse(R"({"d":"a"})"), "data: "});
  // The event's single data line grows to 17 MiB without a line end, one more than allowed. As the
  // server then stalls, only the limit can end the reply.
  for (int i = 0; i < 17; ++i) script.steps.emplace_back(Script::Bytes{std::string(std::size_t{1} << 20, 'x')});
  script.steps.emplace_back(std::in_place_type<Script::Stall>);
  server.route("POST", "/stream", script);
  RunningReply reply = start(server);
  EXPECT_EQ(reply.rest(), (Events{delta("a"), error("The connection to Anthropic dropped.")}));
  EXPECT_TRUE(server.wait_hang_ups(1));
}

TEST(HttpReply, KeepsReadingTheNetworkWhileTheEngineDoesNotRead) {
  // Far more than the socket buffers hold: the server can only finish writing when the
  // reader drains the connection although nobody reads the channel (room for 64).
  constexpr int kDeltas = 50'000;
  // Starts with one empty piece because the loop appends to back(), which needs an element.
  std::vector<std::string> pieces(1);
  for (int i = 0; i < kDeltas; ++i) {
    // A new piece begins once the last has passed 64 KiB, so events are not split. The dots alone
    // come to 50,000 times 180, or 9,000,000 bytes.
    if (pieces.back().size() > 64 * 1024) pieces.emplace_back();
    pieces.back() += sse(nlohmann::json{{"d", std::to_string(i) + std::string(180, '.')}}.dump());
  }
  LoopbackHttpServer server;
  auto written = std::make_shared<testing::Gate>();
  Script script = Script::stream(pieces);
  // The gate opens only after all the deltas are written, which is how the test learns that the
  // network side was drained.
  script.steps.push_back(Script::OpenGate{written});
  script.steps.push_back(Script::Bytes{sse(R"({"end":true})")});
  server.route("POST", "/stream", script);
  RunningReply reply = start(server);
  // Must come before the first read from the reply; reading earlier would make room in the channel
  // and prove nothing.
  ASSERT_TRUE(written->wait_for(60s));
  Events events = reply.rest();
  ASSERT_EQ(events.size(), kDeltas + 1u);
  for (int i = 0; i < kDeltas; ++i) {
    // Checks order and content, and stops at the first difference instead of reporting thousands.
    ASSERT_EQ(events[i], delta(std::to_string(i) + std::string(180, '.')));
  }
  EXPECT_EQ(events.back(), done());
}

}  // namespace
}  // namespace ramifex::providers
