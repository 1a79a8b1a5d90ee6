#pragma once
// The fake `claude` as a reply child ("-p ..."): it reads one stream-JSON user message per
// stdin line, logs it with its pid, and answers each as the scenario's "reply" section says.
//
//   "reply": {"neverRead": false,
//             "scripts": [{"match": "text", "steps": [...], "exit": 0, "signal": 9, "hang": true}]}
//
// A message plays the first script whose "match" is part of its content (no "match": any);
// with no script it is echoed in the program's real shapes. A step is a string (one stdout
// line) or an object: {"stdout": "bytes, no line feed added"}, {"hex": "ff0a"} (raw bytes),
// {"repeat": N, "line": "..."},
// {"stdoutBytes": N} (N "x" without a line feed), {"stderr": "..."}, {"stderrBytes": N}
// ("0123456789" repeated), {"delayMs": N}, {"echo": true}, {"closeStdout": true}. After the
// steps the fake ends with "signal" or "exit", stops reading for ever with "hang", and
// otherwise waits for the next message. "neverRead" makes it hang before reading anything.
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include <nlohmann/json.hpp>

#include "tests/peers/fake_cli.hpp"

namespace ramifex::peers {

inline void write_out(std::string_view bytes) { std::fwrite(bytes.data(), 1, bytes.size(), stdout); }

inline void write_line(const nlohmann::json& line) { write_out(line.dump() + "\n"); }

inline nlohmann::json stream_event(nlohmann::json event) {
  return {{"type", "stream_event"}, {"event", std::move(event)}, {"parent_tool_use_id", nullptr}};
}

// The lines the program writes for an answer that repeats the message.
inline void write_echo(const std::string& content) {
  write_line(stream_event({{"type", "message_start"}, {"message", {{"role", "assistant"}}}}));
  write_line(stream_event({{"type", "content_block_start"}, {"index", 0},
                           {"content_block", {{"type", "text"}, {"text", ""}}}}));
  write_line(stream_event({{"type", "content_block_delta"}, {"index", 0},
                           {"delta", {{"type", "text_delta"}, {"text", content}}}}));
  write_line(stream_event({{"type", "content_block_stop"}, {"index", 0}}));
  write_line({{"type", "assistant"},
              {"message", {{"role", "assistant"}, {"content", {{{"type", "text"}, {"text", content}}}}}},
              {"parent_tool_use_id", nullptr}});
  write_line({{"type", "result"}, {"subtype", "success"}, {"is_error", false}, {"result", content},
              {"usage", {{"input_tokens", 3}, {"cache_creation_input_tokens", 2},
                         {"cache_read_input_tokens", 1}, {"output_tokens", 4}}},
              {"total_cost_usd", 0.25}});
}

inline void write_repeated(FILE* stream, std::string_view pattern, std::size_t count) {
  std::string chunk;
  while (chunk.size() < 65536) chunk += pattern;
  for (std::size_t left = count; left > 0;) {
    const std::size_t n = std::min(left, chunk.size());
    std::fwrite(chunk.data(), 1, n, stream);
    left -= n;
  }
}

inline void play_step(const nlohmann::json& step, const std::string& content) {
  if (step.is_string()) {
    write_out(step.get<std::string>() + "\n");
  } else if (step.contains("stdout")) {
    write_out(step["stdout"].get<std::string>());
  } else if (step.contains("hex")) {
    const std::string hex = step["hex"].get<std::string>();
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    write_out(bytes);
  } else if (step.contains("repeat")) {
    const std::string line = step.value("line", "") + "\n";
    for (int i = 0; i < step["repeat"].get<int>(); ++i) write_out(line);
  } else if (step.contains("stdoutBytes")) {
    write_repeated(stdout, "x", step["stdoutBytes"].get<std::size_t>());
  } else if (step.contains("stderr")) {
    std::cerr << step["stderr"].get<std::string>() << std::flush;
  } else if (step.contains("stderrBytes")) {
    write_repeated(stderr, "0123456789", step["stderrBytes"].get<std::size_t>());
  } else if (step.contains("delayMs")) {
    // A slow agent, as the scenario asks: what the test awaits is the caller's answer to it.
    std::fflush(stdout);
    std::this_thread::sleep_for(std::chrono::milliseconds(step["delayMs"].get<int>()));
  } else if (step.value("echo", false)) {
    write_echo(content);
  } else if (step.value("closeStdout", false)) {
    std::fflush(stdout);
    ::close(STDOUT_FILENO);
  }
  std::fflush(stdout);
  std::fflush(stderr);
}

inline const nlohmann::json* script_for(const nlohmann::json& reply, const std::string& content) {
  if (!reply.contains("scripts")) return nullptr;
  for (const nlohmann::json& script : reply["scripts"]) {
    const std::string match = script.value("match", "");
    if (content.find(match) != std::string::npos) return &script;
  }
  return nullptr;
}

inline int run_fake_claude_reply(int argc, char** argv) {
  const std::optional<nlohmann::json> scenario = load_scenario("fake_claude", argc, argv);
  if (!scenario) return kSetupError;
  const nlohmann::json reply = scenario->value("reply", nlohmann::json::object());
  if (reply.value("neverRead", false)) hang();
  for (std::string line; std::getline(std::cin, line);) {
    log_line(*scenario, {{"pid", ::getpid()}, {"stdin", line}});
    const nlohmann::json message = nlohmann::json::parse(line, nullptr, false);
    std::string content;
    if (message.is_object() && message.contains("message") && message["message"].contains("content")) {
      content = message["message"]["content"].get<std::string>();
    }
    const nlohmann::json* script = script_for(reply, content);
    if (script == nullptr) {
      play_step({{"echo", true}}, content);
      continue;
    }
    for (const nlohmann::json& step : script->value("steps", nlohmann::json::array())) play_step(step, content);
    if (const int signal = script->value("signal", 0); signal != 0) {
      std::signal(signal, SIG_DFL);
      std::raise(signal);
    }
    if (script->contains("exit")) return (*script)["exit"].get<int>();
    if (script->value("hang", false)) hang();
  }
  return 0;
}

}  // namespace ramifex::peers
