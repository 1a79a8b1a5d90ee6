#include <unistd.h>

#include <chrono>
#include <map>
#include <vector>

#include "tests/peers/fake_cli.hpp"

// Stands in for the Codex program (`codex`). Its short commands answer as the scenario's
// "commands" say; "app-server" speaks JSON-RPC lines on stdin and stdout as "appServer" scripts:
//
//   "appServer": {"onStart": [actions], "on": {"initialize": [actions], ...},
//                 "onStdinEnd": [actions]}
//
// A method's value is the list of actions for each request of that method, or a list of such
// lists, one per call (the last serving every later call). Actions, in order:
//   {"result": v} / {"error": v} / {"empty": true}: answer the request (neither member for empty)
//   {"hold": true}: keep the request for a later {"answerHeld": v}, which answers every kept
//                   request, the latest first, with the result v
//   {"notify": {"method": m, "params": p}}: a notification
//   {"send": v}: any JSON value as one line;  {"raw": "text"}: the text and a line feed
//   {"bigLine": n}: n bytes without a line feed;  {"nested": n}: a response to the request whose
//                   error is n arrays deep
//   {"stderr": "text"}, {"sleep": ms}, {"closeStdout": true}, {"exit": code}
//   {"awaitFile": path}: wait until the file exists (a gate the test opens by creating it)
// The start entry also logs "config.toml" and the "auth.json" link of CODEX_HOME; every line
// received is logged as {"received": line}, and an "initialized" that carries an id or params
// as {"violation": line}.

namespace {

using nlohmann::json;
using ramifex::peers::log_line;

void write_out(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

void write_line(const json& value) { write_out(value.dump() + "\n"); }

json with(json base, const json& more) {
  base.update(more);
  return base;
}

json home_entry(json entry) {
  const char* home = std::getenv("CODEX_HOME");
  if (home == nullptr) return entry;
  const std::filesystem::path folder(home);
  std::ifstream config(folder / "config.toml", std::ios::binary);
  std::ostringstream text;
  text << config.rdbuf();
  entry["config.toml"] = config ? json(text.str()) : json(nullptr);
  std::error_code error;
  const auto target = std::filesystem::read_symlink(folder / "auth.json", error);
  entry["auth.json"] = error ? json(nullptr) : json(target.string());
  return entry;
}

class AppServer {
 public:
  explicit AppServer(json scenario)
      : scenario_(std::move(scenario)), script_(scenario_.value("appServer", json::object())) {}

  int run() {
    play(script_.value("onStart", json::array()), nullptr);
    for (std::string line; std::getline(std::cin, line);) {
      log_line(scenario_, {{"received", line}});
      const json message = json::parse(line, nullptr, false);
      if (!message.is_object() || !message.contains("method") || !message["method"].is_string()) continue;
      const std::string method = message["method"];
      if (method == "initialized" && (message.contains("id") || message.contains("params"))) {
        log_line(scenario_, {{"violation", line}});
      }
      play(actions_for(method), message.value("id", json(nullptr)));
    }
    play(script_.value("onStdinEnd", json::array()), nullptr);
    return 0;
  }

 private:
  json actions_for(const std::string& method) {
    const json on = script_.value("on", json::object());
    if (!on.contains(method)) return json::array();
    const json& actions = on[method];
    if (actions.empty() || !actions[0].is_array()) return actions;
    const std::size_t call = calls_[method]++;
    return actions[std::min(call, actions.size() - 1)];
  }

  void play(const json& actions, const json& id) {
    for (const json& action : actions) act(action, id);
  }

  void act(const json& action, const json& id) {
    const json base = {{"id", id}, {"jsonrpc", "2.0"}};
    if (action.contains("result")) write_line(with(base, {{"result", action["result"]}}));
    if (action.contains("error")) write_line(with(base, {{"error", action["error"]}}));
    if (action.contains("empty")) write_line(base);
    if (action.contains("hold")) held_.push_back(id);
    if (action.contains("answerHeld")) {
      for (auto it = held_.rbegin(); it != held_.rend(); ++it) {
        write_line({{"id", *it}, {"jsonrpc", "2.0"}, {"result", action["answerHeld"]}});
      }
      held_.clear();
    }
    if (action.contains("notify")) write_line(with({{"jsonrpc", "2.0"}}, action["notify"]));
    if (action.contains("send")) write_line(action["send"]);
    if (action.contains("raw")) write_out(action["raw"].get<std::string>() + "\n");
    if (action.contains("bigLine")) write_out(std::string(action["bigLine"].get<std::size_t>(), 'x'));
    if (action.contains("nested")) {
      const std::size_t depth = action["nested"];
      write_out("{\"error\":" + std::string(depth, '[') + std::string(depth, ']') + ",\"id\":" + id.dump() +
                ",\"jsonrpc\":\"2.0\"}\n");
    }
    if (action.contains("stderr")) std::cerr << action["stderr"].get<std::string>() << std::flush;
    // A slow app-server, as its script asks: what the test awaits is the caller's answer to it.
    if (action.contains("sleep")) std::this_thread::sleep_for(std::chrono::milliseconds(action["sleep"].get<int>()));
    if (action.contains("awaitFile")) {
      // The test's only way to this process is the file system, which signals nothing here.
      while (!std::filesystem::exists(action["awaitFile"].get<std::string>())) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    }
    if (action.contains("closeStdout")) ::close(STDOUT_FILENO);
    if (action.contains("exit")) std::_Exit(action["exit"].get<int>());
  }

  const json scenario_;
  const json script_;
  std::map<std::string, std::size_t> calls_;
  std::vector<json> held_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string_view(argv[1]) == "app-server") {
    const auto scenario = ramifex::peers::load_scenario("fake_codex");
    if (!scenario) return ramifex::peers::kSetupError;
    log_line(*scenario, home_entry(ramifex::peers::start_entry(*scenario, argc, argv)));
    return AppServer(*scenario).run();
  }
  return ramifex::peers::run_fake_cli("fake_codex", argc, argv);
}
