// The services' own documented example streams and error bodies (in wire_fixtures/, each
// naming its source in its leading "#" lines), replayed through the real providers over
// loopback HTTP, whole and cut at the places a network cuts them.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "core/providers/anthropic.hpp"
#include "core/providers/anthropic_prices.hpp"
#include "core/providers/responses.hpp"
#include "tests/support/loopback_http_server.hpp"
#include "tests/support/running_reply.hpp"
#include "tests/support/stream_events.hpp"

namespace ramifex::providers {
namespace {

using engine::StreamEvent;
using testing::LoopbackHttpServer;
using testing::RunningReply;
using testing::Script;
using Events = std::vector<StreamEvent>;
using testing::events::delta;
using testing::events::done;
using testing::events::error;
using testing::events::reset;
using testing::events::searching;

enum class Service { Anthropic, OpenAi, OpenRouter };

struct Fixture {
  std::optional<int> status;  // from a "# status: N" line
  std::string body;           // every line after the leading "#" lines
};

Fixture load_fixture(const std::string& name) {
  std::ifstream in(RAMIFEX_SOURCE_DIR "/tests/core/providers/wire_fixtures/" + name, std::ios::binary);
  EXPECT_TRUE(in.good()) << name;
  Fixture fixture;
  std::string line;
  std::ostringstream body;
  bool in_header = true;
  while (std::getline(in, line)) {
    if (in_header && line.starts_with("#")) {
      constexpr std::string_view kStatus = "# status: ";
      if (line.starts_with(kStatus)) fixture.status = std::stoi(line.substr(kStatus.size()));
      continue;
    }
    in_header = false;
    body << line << '\n';
  }
  fixture.body = body.str();
  return fixture;
}

// The body as one piece, and cut in the middle of every line, between the CR and LF of every
// line end, and after the first byte of every UTF-8 sequence.
std::vector<std::pair<std::string, std::vector<std::string>>> deliveries(const std::string& body) {
  std::vector<std::pair<std::string, std::vector<std::string>>> out;
  out.push_back({"whole", {body}});

  std::vector<std::string> mid_line;
  for (std::size_t from = 0; from < body.size();) {
    std::size_t end = body.find('\n', from);
    end = end == std::string::npos ? body.size() : end + 1;
    std::size_t middle = from + (end - from) / 2;
    mid_line.push_back(body.substr(from, middle - from));
    mid_line.push_back(body.substr(middle, end - middle));
    from = end;
  }
  out.push_back({"cut mid-line", mid_line});

  std::vector<std::string> crlf{""};
  for (char c : body) {
    if (c == '\n') {
      crlf.back() += '\r';
      crlf.emplace_back();
    }
    crlf.back() += c;
  }
  out.push_back({"CR LF cut between CR and LF", crlf});

  std::vector<std::string> utf8{""};
  for (unsigned char c : body) {
    utf8.back() += static_cast<char>(c);
    if (c >= 0xC0) utf8.emplace_back();
  }
  if (utf8.size() > 1) out.push_back({"cut inside UTF-8 sequences", utf8});
  return out;
}

std::shared_ptr<engine::Provider> make_provider(Service service, const std::string& base_url) {
  switch (service) {
    case Service::Anthropic: return std::make_shared<AnthropicProvider>("sk-ant-test", base_url);
    case Service::OpenAi:
      return std::make_shared<ResponsesProvider>("sk-test", base_url, ResponsesFlavour::OpenAi);
    case Service::OpenRouter:
      return std::make_shared<ResponsesProvider>("sk-or-test", base_url, ResponsesFlavour::OpenRouter);
  }
  return nullptr;
}

std::string path_of(Service service) { return service == Service::Anthropic ? "/v1/messages" : "/responses"; }

Events replay(Service service, const std::string& model, Script script) {
  LoopbackHttpServer server;
  server.route("POST", path_of(service), std::move(script));
  std::shared_ptr<engine::Provider> provider = make_provider(service, server.base_url());
  RunningReply reply(*provider, engine::TurnRequest{"t_abcdefghijkl", model, "", {model::Turn{model::Turn::User{"Hello"}}}, false});
  return reply.rest();
}

// Consecutive deltas as one, so a row reads as what the user sees.
Events joined(const Events& events) {
  Events out;
  for (const StreamEvent& event : events) {
    const auto* delta = std::get_if<StreamEvent::Delta>(&event.value);
    auto* last = out.empty() ? nullptr : std::get_if<StreamEvent::Delta>(&out.back().value);
    if (delta != nullptr && last != nullptr) {
      last->text += delta->text;
    } else {
      out.push_back(event);
    }
  }
  return out;
}

TEST(WireFixtures, DocumentedStreamsGiveTheirEventsHoweverTheyAreCut) {
  struct Case {
    std::string source;
    std::string body;
    Service service;
    std::string model;
    Events expected;
  };
  const std::string kOpus41 = "claude-opus-4-1-20250805";  // the model of the documented examples
  const std::vector<Case> cases = {
      {"anthropic-basic.sse", load_fixture("anthropic-basic.sse").body, Service::Anthropic, kOpus41,
       {delta("Hello!"), done({25, 15, std::nullopt})}},
      {"anthropic-thinking.sse", load_fixture("anthropic-thinking.sse").body, Service::Anthropic, kOpus41,
       {delta("27 * 453 = 12,231"), done({0, 0, std::nullopt})}},
      {"anthropic-tool-use.sse", load_fixture("anthropic-tool-use.sse").body, Service::Anthropic, kOpus41,
       {delta("Okay, let's check the weather for San Francisco, CA:"), done({472, 89, std::nullopt})}},
      // The counts of message_delta are cumulative: the search's input arrives only there.
      {"anthropic-web-search.sse", load_fixture("anthropic-web-search.sse").body, Service::Anthropic, kOpus41,
       {delta("I'll check the current weather in New York City for you."), searching(), reset(),
        delta("Here's the current weather information for New York City:\n\n# Weather in New York City\n\n"),
        done({10682, 510, std::nullopt})}},
      {"anthropic-web-search.sse, priced", load_fixture("anthropic-web-search.sse").body, Service::Anthropic,
       "claude-opus-4-6",
       {delta("I'll check the current weather in New York City for you."), searching(), reset(),
        delta("Here's the current weather information for New York City:\n\n# Weather in New York City\n\n"),
        done({10682, 510, anthropic_cost("claude-opus-4-6", 10682, 510, 1)})}},
      {"anthropic-error-event.sse", load_fixture("anthropic-error-event.sse").body, Service::Anthropic, kOpus41,
       {error("Anthropic: Overloaded")}},
      {"a reply outside ASCII",
       "event: content_block_delta\n"
       "data: {\"type\":\"content_block_delta\",\"delta\":{\"type\":\"text_delta\",\"text\":\"Grüße, 東京 ✓ 😀\"}}\n\n"
       "data: {\"type\":\"message_stop\"}\n",
       Service::Anthropic, kOpus41, {delta("Grüße, 東京 ✓ 😀"), done({0, 0, std::nullopt})}},
      {"openai-streaming.sse", load_fixture("openai-streaming.sse").body, Service::OpenAi, "gpt-5.4",
       {delta("Hi"), done({37, 11, std::nullopt})}},
      {"openai-web-search.sse", load_fixture("openai-web-search.sse").body, Service::OpenAi, "gpt-4o",
       {searching(), reset(), delta("In"), done({0, 0, std::nullopt})}},
      // A refusal is the whole answer: the user learns why there is no text.
      {"openai-refusal.sse", load_fixture("openai-refusal.sse").body, Service::OpenAi, "gpt-4o",
       {error("OpenAI: final refusal text")}},
      {"openai-failed.sse", load_fixture("openai-failed.sse").body, Service::OpenAi, "gpt-4o",
       {error("OpenAI: The model failed to generate a response.")}},
      {"openai-incomplete.sse", load_fixture("openai-incomplete.sse").body, Service::OpenAi, "gpt-4o",
       {StreamEvent{StreamEvent::Done{}}}},
      {"openai-error.sse", load_fixture("openai-error.sse").body, Service::OpenAi, "gpt-4o",
       {error("OpenAI: Something went wrong")}},
  };
  for (const Case& c : cases) {
    // The event stream's terminator after the last event, which the quoted examples leave out.
    for (const auto& [how, pieces] : deliveries(c.body + "\n")) {
      EXPECT_EQ(joined(replay(c.service, c.model, Script::stream(pieces))), c.expected) << c.source << ", " << how;
    }
  }
}

TEST(WireFixtures, DocumentedErrorBodiesGiveTheTrueReason) {
  struct Case {
    std::string source;
    Service service;
    std::string shown;
  };
  const std::vector<Case> cases = {
      {"anthropic-error-401.json", Service::Anthropic, "Anthropic rejected the API key. Check it in Models & keys."},
      // Anthropic answers 403 for a key without permission.
      {"anthropic-error-403.json", Service::Anthropic, "Anthropic rejected the API key. Check it in Models & keys."},
      {"anthropic-error-404.json", Service::Anthropic, "Anthropic error 404: The requested resource could not be found."},
      {"anthropic-error-429.json", Service::Anthropic, "Anthropic is rate limiting requests. Try again in a moment."},
      {"anthropic-error-500.json", Service::Anthropic,
       "Anthropic error 500: An unexpected error has occurred internal to Anthropic's systems."},
      {"anthropic-error-529.json", Service::Anthropic, "Anthropic error 529: Overloaded"},
      {"openai-error-401.json", Service::OpenAi, "OpenAI rejected the API key. Check it in Models & keys."},
      // OpenAI's 403 is about where the request comes from; a new key would not help.
      {"openai-error-403.json", Service::OpenAi, "OpenAI error 403: Country, region, or territory not supported"},
      // An empty balance arrives as 429.
      {"openai-error-429-quota.json", Service::OpenAi, "OpenAI says the account is out of credit."},
      {"openai-error-500.json", Service::OpenAi, "OpenAI error 500: The server had an error while processing your request"},
      {"openai-error-503.json", Service::OpenAi,
       "OpenAI error 503: The engine is currently overloaded, please try again later"},
      {"openrouter-error-401.json", Service::OpenRouter, "OpenRouter rejected the API key. Check it in Models & keys."},
      {"openrouter-error-402.json", Service::OpenRouter, "OpenRouter says the account is out of credit."},
      {"openrouter-error-408.json", Service::OpenRouter, "OpenRouter error 408: Your request timed out"},
      {"openrouter-error-429.json", Service::OpenRouter, "OpenRouter is rate limiting requests. Try again in a moment."},
      {"openrouter-error-502.json", Service::OpenRouter,
       "OpenRouter error 502: Your chosen model is down or we received an invalid response from it"},
  };
  for (const Case& c : cases) {
    Fixture fixture = load_fixture(c.source);
    ASSERT_TRUE(fixture.status.has_value()) << c.source;
    for (const auto& [how, pieces] : deliveries(fixture.body)) {
      Script script = Script::stream(pieces);
      script.status = *fixture.status;
      script.headers = {{"Content-Type", "application/json"}};
      EXPECT_EQ(replay(c.service, "m", script), Events{error(c.shown)}) << c.source << ", " << how;
    }
  }
}

}  // namespace
}  // namespace ramifex::providers
