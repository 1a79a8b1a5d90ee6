#pragma once
// The common part of the fake command-line agents: a scenario file (named by
// RAMIFEX_FAKE_SCENARIO) says how to answer each argument list, and every start is logged
// (pid, argv, working folder, chosen variables, stdin lines) as JSON lines for the test to read.
//
// Scenario:
//   {"log": "/path/log.jsonl", "logEnv": ["PATH", "ANTHROPIC_API_KEY"],
//    "commands": {"auth status": {"stdout": "...", "stderr": "...", "exit": 0,
//                                 "readStdin": false, "hang": false, "signal": 0}}}
// A command is found by its arguments joined with single blanks. "readStdin" logs each stdin
// line before answering; "hang" never exits after answering; "signal" ends the fake with that
// signal instead of an exit code.
//
// Sign-in modes: a command's "ifSignedIn" answers in its place once the scenario's
// "signedInMarker" file exists, which a command with "signIn" creates after its output (a
// sign-in, then exit or "hang"). "slowMs" answers after that long, logging {"slow": "start"}
// and {"slow": "end"} with the pid. "grandchild" starts `sleep` in the fake's process group and
// logs {"grandchild": pid}. "openBrowser": runs $BROWSER's first command (split at blanks, "%s"
// standing for the address, else the address appended) with that address, logs
// {"browserExit": code}, then runs for ever.
// Every start logs its process group ("pgid") and session ("sid").
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

namespace ramifex::peers {

inline constexpr const char* kScenarioVariable = "RAMIFEX_FAKE_SCENARIO";
inline constexpr int kUsageError = 64;   // no answer for these arguments
inline constexpr int kSetupError = 70;   // no readable scenario

// Appends one line to the log with a single write, so fakes running at once never interleave.
inline void log_line(const nlohmann::json& scenario, const nlohmann::json& entry) {
  const std::string path = scenario.value("log", "");
  if (path.empty()) return;
  const std::string line = entry.dump() + "\n";
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return;
  [[maybe_unused]] ssize_t written = ::write(fd, line.data(), line.size());
  ::close(fd);
}

inline nlohmann::json start_entry(const nlohmann::json& scenario, int argc, char** argv) {
  nlohmann::json entry;
  entry["pid"] = ::getpid();
  entry["pgid"] = ::getpgrp();
  entry["sid"] = ::getsid(0);
  entry["argv"] = nlohmann::json::array();
  for (int i = 1; i < argc; ++i) entry["argv"].push_back(argv[i]);
  std::error_code error;
  entry["cwd"] = std::filesystem::current_path(error).string();
  entry["env"] = nlohmann::json::object();
  for (const auto& name : scenario.value("logEnv", nlohmann::json::array())) {
    const char* value = std::getenv(name.get<std::string>().c_str());
    entry["env"][name.get<std::string>()] = value ? nlohmann::json(value) : nlohmann::json(nullptr);
  }
  return entry;
}

[[noreturn]] inline void hang() {
  while (true) ::pause();
}

// Starts the command (searched in PATH) as a child of the fake, in its process group and with
// its streams; its pid, or -1 when it could not start.
inline pid_t spawn_and_forget(const std::vector<std::string>& command) {
  std::vector<char*> argv;
  for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (argv.size() < 2 || ::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  return pid;
}

// The first command of $BROWSER (a list separated by ":"), split at blanks, that opens `url`.
inline std::vector<std::string> browser_command(const std::string& url) {
  const char* browser = std::getenv("BROWSER");
  std::string first = browser ? std::string(browser).substr(0, std::string(browser).find(':')) : std::string();
  std::vector<std::string> words;
  bool placed = false;
  std::istringstream split(first);
  for (std::string word; split >> word;) {
    if (word == "%s") {
      word = url;
      placed = true;
    }
    words.push_back(word);
  }
  if (!placed) words.push_back(url);
  return words;
}

// The scenario named by RAMIFEX_FAKE_SCENARIO; none (with a line on stderr) when there is none.
inline std::optional<nlohmann::json> load_scenario(std::string_view name) {
  const char* scenario_path = std::getenv(kScenarioVariable);
  if (scenario_path == nullptr) {
    std::cerr << name << ": " << kScenarioVariable << " is not set\n";
    return std::nullopt;
  }
  std::ifstream file(scenario_path);
  nlohmann::json scenario = nlohmann::json::parse(file, nullptr, false);
  if (!scenario.is_object()) {
    std::cerr << name << ": unreadable scenario " << scenario_path << "\n";
    return std::nullopt;
  }
  return scenario;
}

// The scenario, with the start already logged.
inline std::optional<nlohmann::json> load_scenario(std::string_view name, int argc, char** argv) {
  std::optional<nlohmann::json> scenario = load_scenario(name);
  if (scenario) log_line(*scenario, start_entry(*scenario, argc, argv));
  return scenario;
}

inline int run_fake_cli(std::string_view name, int argc, char** argv) {
  const std::optional<nlohmann::json> loaded = load_scenario(name, argc, argv);
  if (!loaded) return kSetupError;
  const nlohmann::json& scenario = *loaded;

  std::string key;
  for (int i = 1; i < argc; ++i) key += (i > 1 ? " " : "") + std::string(argv[i]);
  const nlohmann::json commands = scenario.value("commands", nlohmann::json::object());
  if (!commands.contains(key)) {
    std::cerr << name << ": no scenario for \"" << key << "\"\n";
    return kUsageError;
  }
  const std::string marker = scenario.value("signedInMarker", "");
  const bool signed_in = !marker.empty() && std::filesystem::exists(marker);
  const nlohmann::json& command =
      signed_in && commands[key].contains("ifSignedIn") ? commands[key]["ifSignedIn"] : commands[key];
  if (const int slow_ms = command.value("slowMs", 0); slow_ms > 0) {
    log_line(scenario, {{"slow", "start"}, {"pid", ::getpid()}});
    // A slow command, as the scenario asks: tests await its log lines, not its time.
    std::this_thread::sleep_for(std::chrono::milliseconds(slow_ms));
    log_line(scenario, {{"slow", "end"}, {"pid", ::getpid()}});
  }
  if (command.value("readStdin", false)) {
    for (std::string line; std::getline(std::cin, line);) log_line(scenario, {{"stdin", line}});
  }
  std::cout << command.value("stdout", "") << std::flush;
  std::cerr << command.value("stderr", "") << std::flush;
  if (command.value("signIn", false) && !marker.empty()) std::ofstream(marker) << "signed in\n";
  if (command.value("grandchild", false)) {
    log_line(scenario, {{"grandchild", spawn_and_forget({"sleep", "1000"})}});
  }
  if (command.contains("openBrowser")) {
    const pid_t browser = spawn_and_forget(browser_command(command["openBrowser"].get<std::string>()));
    int status = 0;
    const bool waited = browser > 0 && ::waitpid(browser, &status, 0) == browser && WIFEXITED(status);
    log_line(scenario, {{"browserExit", waited ? WEXITSTATUS(status) : -1}});
    hang();
  }
  if (command.value("hang", false)) hang();
  if (const int signal = command.value("signal", 0); signal != 0) {
    std::signal(signal, SIG_DFL);
    std::raise(signal);
  }
  return command.value("exit", 0);
}

}  // namespace ramifex::peers
