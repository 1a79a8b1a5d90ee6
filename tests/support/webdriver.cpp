/*
 * Drives a browser through a WebDriver service by sending JSON over HTTP to 127.0.0.1.
 * WebDriverService::start launches the driver and waits until it answers; WebDriverSession::create
 * then opens a session at its URL. The session's page and input calls go through command, which
 * turns transport trouble, malformed replies and error statuses into one error string. The free
 * functions at the end build the input sources that perform_actions sends. A session holds only a
 * URL, so its service must outlive it.
 */
#include "tests/support/webdriver.hpp"

#include <algorithm>
#include <arpa/inet.h>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <curl/curl.h>
#include <fmt/core.h>
#include <sodium.h>

extern char** environ;

namespace ramifex::testing {
namespace {

constexpr auto kStartLimit = std::chrono::minutes(3);
// The key under which W3C WebDriver gives an element reference.
constexpr const char* kElementKey = "element-6066-11e4-a52e-4f735466cecf";
constexpr std::chrono::seconds kRequestLimit{120};
// 100 s against the 120 s of kRequestLimit, which leaves the driver 20 s to report the script's
// timeout before curl gives up.
constexpr std::chrono::milliseconds kScriptLimit{100'000};

struct HttpResult {
  long status = 0;
  std::string body;
};

// curl calls this for each piece of a body; returning fewer bytes than it was given would abort
// the transfer.
std::size_t collect(char* data, std::size_t size, std::size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

// Only a failed transfer is an error here. Any HTTP status comes back as a result, so callers
// check `status` themselves. `limit` covers the whole exchange.
std::expected<HttpResult, std::string> http(const char* method, const std::string& url, const std::string& body,
                                            std::chrono::seconds limit = kRequestLimit) {
  CURL* curl = curl_easy_init();
  if (!curl) return std::unexpected(std::string("curl_easy_init failed"));
  HttpResult result;
  curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method);
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  // No proxy for any host, so one set in the environment can't catch loopback requests.
  curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, static_cast<long>(limit.count()));
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &result.body);
  // curl keeps only the pointer, so `body` must live until the transfer is done. CUSTOMREQUEST
  // still decides the method name, so a DELETE can carry a body too.
  if (std::string_view(method) != "GET") curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
  CURLcode code = curl_easy_perform(curl);
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &result.status);
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  if (code != CURLE_OK) return std::unexpected(fmt::format("{} {}: {}", method, url, curl_easy_strerror(code)));
  return result;
}

}  // namespace

// Binds port 0 so the kernel picks a number, reads it back and closes the socket to leave the port
// for the driver. Returns 0 on failure.
int free_loopback_port() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  int port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    port = ntohs(address.sin_port);
  }
  close(fd);
  return port;
}

// Returns the child's pid, which the caller has to wait for. posix_spawn does no PATH search, so
// `program` must be a path.
std::expected<pid_t, std::string> spawn_with_environment(const std::string& program, const std::vector<std::string>& args,
                                                         const std::vector<std::string>& environment,
                                                         const std::optional<std::filesystem::path>& output) {
  // An added entry replaces this process's entry of the same name: with both present, the
  // first would win.
  auto name_of = [](const std::string& entry) { return entry.substr(0, entry.find('=')); };
  std::vector<std::string> env_text;
  for (char** e = environ; *e; ++e) {
    std::string entry(*e);
    // "PATH=/a" and "PATH=/b" both give the name "PATH", so only the added entry is kept.
    bool replaced = std::ranges::any_of(environment, [&](const std::string& added) { return name_of(added) == name_of(entry); });
    if (!replaced) env_text.push_back(std::move(entry));
  }
  env_text.insert(env_text.end(), environment.begin(), environment.end());
  // Pointers are taken only once env_text is complete: growing it would move the strings and leave
  // them dangling.
  std::vector<char*> envp;
  for (auto& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> arg_text{program};
  arg_text.insert(arg_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : arg_text) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (output) {
    // Opened in the child, for appending; standard error then becomes a copy of the same
    // descriptor, so both streams share one file.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output->c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  }
  pid_t pid = 0;
  // The error number is the return value, not errno.
  const int error = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) return std::unexpected(fmt::format("cannot start {}: {}", program, std::strerror(error)));
  return pid;
}

std::expected<std::unique_ptr<WebDriverService>, std::string> WebDriverService::start(
    const std::string& driver, const std::vector<std::string>& environment,
    const std::optional<std::filesystem::path>& output, const std::vector<std::string>& args) {
  int port = free_loopback_port();
  if (port == 0) return std::unexpected(std::string("no free loopback port"));
  std::vector<std::string> all_args{fmt::format("--port={}", port), "--host=127.0.0.1"};
  all_args.insert(all_args.end(), args.begin(), args.end());
  auto pid = spawn_with_environment(driver, all_args, environment, output);
  if (!pid) return std::unexpected(pid.error());
  // Owned from here on, so giving up at the deadline also stops the driver through the destructor.
  std::unique_ptr<WebDriverService> service(new WebDriverService(*pid, fmt::format("http://127.0.0.1:{}", port)));
  auto deadline = std::chrono::steady_clock::now() + kStartLimit;
  while (std::chrono::steady_clock::now() < deadline) {
    auto status = http("GET", service->url_ + "/status", "");
    if (status && status->status == 200) return service;
    // The driver tells nothing of when it listens: it is asked again.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return std::unexpected(fmt::format("{} did not answer on port {}", driver, port));
}

// Reaps the driver after the signal so that no zombie is left, which blocks for as long as it
// takes to end.
WebDriverService::~WebDriverService() {
  kill(pid_, SIGTERM);
  waitpid(pid_, nullptr, 0);
}

// The JSON library reads a braced list of pairs that start with a string as an object: binary
// "/b/app" and args {"--x"} become {"binary":"/b/app","args":["--x"]}. Under alwaysMatch the
// driver must meet every entry or refuse the session.
nlohmann::json WebDriverSession::browser_capabilities(const std::string& browser_name, const std::string& binary,
                                                      const std::vector<std::string>& args) {
  return {{"capabilities",
           {{"alwaysMatch",
             {{"browserName", browser_name}, {"webkitgtk:browserOptions", {{"binary", binary}, {"args", args}}}}}}}};
}

std::expected<std::unique_ptr<WebDriverSession>, std::string> WebDriverSession::create(
    const std::string& service_url, const nlohmann::json& capabilities, std::chrono::seconds limit) {
  auto response = http("POST", service_url + "/session", capabilities.dump(), limit);
  if (!response) return std::unexpected(response.error());
  // With exceptions off, bad JSON gives a discarded value, for which contains is false, so it ends
  // in the error below with the raw reply.
  auto body = nlohmann::json::parse(response->body, nullptr, false);
  if (response->status != 200 || !body.contains("value") || !body["value"].contains("sessionId")) {
    return std::unexpected(fmt::format("new session failed ({}): {}", response->status, response->body));
  }
  // Owned before the timeouts are set, so a failure there still deletes the session.
  std::unique_ptr<WebDriverSession> session(
      new WebDriverSession(service_url + "/session/" + body["value"]["sessionId"].get<std::string>()));
  // A script's 30 s by default: on a busy machine a page waiting for its next frame took longer.
  // This one stays under a request's own limit, so a script that hangs still fails as such.
  if (auto set = session->command("POST", "/timeouts", {{"script", kScriptLimit.count()}}); !set) {
    return std::unexpected(set.error());
  }
  return session;
}

// Ends the session and its browser. A destructor has no way to report a failure, so the result is
// dropped.
WebDriverSession::~WebDriverSession() { (void)http("DELETE", url_, ""); }

// Sends one command below the session URL and returns the reply's "value", which may be JSON null
// on success. A null body goes out as {}, since W3C wants an object with a POST; http leaves it
// out for GET.
std::expected<nlohmann::json, std::string> WebDriverSession::command(const char* method, const std::string& path,
                                                                     const nlohmann::json& body) {
  auto response = http(method, url_ + path, body.is_null() ? "{}" : body.dump());
  if (!response) return std::unexpected(response.error());
  auto parsed = nlohmann::json::parse(response->body, nullptr, false);
  if (parsed.is_discarded() || !parsed.contains("value")) {
    return std::unexpected(fmt::format("{} {} ({}): {}", method, path, response->status, response->body));
  }
  // An error reply has a "value" too, with the error's details, so it goes into the message.
  if (response->status != 200) {
    return std::unexpected(fmt::format("{} {} ({}): {}", method, path, response->status, parsed["value"].dump()));
  }
  return parsed["value"];
}

std::expected<nlohmann::json, std::string> WebDriverSession::execute(const std::string& script,
                                                                     const nlohmann::json& args) {
  return command("POST", "/execute/sync", {{"script", script}, {"args", args}});
}

// The driver appends the callback after `args`: with two arguments the script finds it in
// arguments[2].
std::expected<nlohmann::json, std::string> WebDriverSession::execute_async(const std::string& script,
                                                                           const nlohmann::json& args) {
  return command("POST", "/execute/async", {{"script", script}, {"args", args}});
}

std::expected<std::string, std::string> WebDriverSession::current_url() {
  auto value = command("GET", "/url");
  if (!value) return std::unexpected(value.error());
  return value->get<std::string>();
}

std::expected<void, std::string> WebDriverSession::refresh() {
  auto value = command("POST", "/refresh");
  if (!value) return std::unexpected(value.error());
  return {};
}

std::expected<void, std::string> WebDriverSession::set_window_size(int width, int height) {
  auto value = command("POST", "/window/rect", {{"width", width}, {"height", height}});
  if (!value) return std::unexpected(value.error());
  return {};
}

std::expected<void, std::string> WebDriverSession::switch_to_frame(const nlohmann::json& frame) {
  auto value = command("POST", "/frame", {{"id", frame}});
  if (!value) return std::unexpected(value.error());
  return {};
}

// The value is an object that holds the element's id under kElementKey; pass it unchanged to
// click, send_keys, text or switch_to_frame.
std::expected<nlohmann::json, std::string> WebDriverSession::find_element(const std::string& css) {
  return command("POST", "/element", {{"using", "css selector"}, {"value", css}});
}

// The element must be a JSON object, or value() throws. If it lacks the key, the id is empty and
// the path becomes "/element//click", which names no element. send_keys and text look the id up
// the same way.
std::expected<void, std::string> WebDriverSession::click(const nlohmann::json& element) {
  auto value = command("POST", "/element/" + element.value(kElementKey, std::string()) + "/click");
  if (!value) return std::unexpected(value.error());
  return {};
}

std::expected<void, std::string> WebDriverSession::send_keys(const nlohmann::json& element, const std::string& text) {
  auto value = command("POST", "/element/" + element.value(kElementKey, std::string()) + "/value", {{"text", text}});
  if (!value) return std::unexpected(value.error());
  return {};
}

std::expected<std::string, std::string> WebDriverSession::text(const nlohmann::json& element) {
  auto value = command("GET", "/element/" + element.value(kElementKey, std::string()) + "/text");
  if (!value) return std::unexpected(value.error());
  return value->get<std::string>();
}

// The release is sent even when performing failed, so no key or button stays down for the next
// call, and the performing error is reported first. A drag therefore has to fit into one call.
std::expected<void, std::string> WebDriverSession::perform_actions(const std::vector<nlohmann::json>& sources) {
  auto performed = command("POST", "/actions", {{"actions", sources}});
  auto released = command("DELETE", "/actions");
  if (!performed) return std::unexpected(performed.error());
  if (!released) return std::unexpected(released.error());
  return {};
}

// Four base64 characters give at most three bytes, so the text's size is room enough: 8 characters
// ending in one = decode to 5 bytes, and the resize cuts the rest. Line breaks or other foreign
// characters make the decoding fail.
std::expected<std::string, std::string> WebDriverSession::screenshot_png() {
  auto value = command("GET", "/screenshot");
  if (!value) return std::unexpected(value.error());
  const auto& text = value->get_ref<const std::string&>();
  std::string bytes(text.size(), '\0');
  std::size_t length = 0;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), text.c_str(), text.size(),
                        nullptr, &length, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0) {
    return std::unexpected(std::string("the screenshot is not base64"));
  }
  bytes.resize(length);
  return bytes;
}

// Each step takes one tick: step n runs together with step n of the other sources in the same
// perform_actions call.
nlohmann::json pointer_input(std::vector<nlohmann::json> steps) {
  return {{"type", "pointer"}, {"id", "mouse"}, {"parameters", {{"pointerType", "mouse"}}}, {"actions", std::move(steps)}};
}

nlohmann::json pointer_move(int x, int y, int duration_ms) {
  return {{"type", "pointerMove"}, {"origin", "viewport"}, {"x", x}, {"y", y}, {"duration", duration_ms}};
}

nlohmann::json pointer_down(int button) { return {{"type", "pointerDown"}, {"button", button}}; }

nlohmann::json pointer_up(int button) { return {{"type", "pointerUp"}, {"button", button}}; }

// Control and Shift held for "t" give six steps: Control down, Shift down, t down, t up, Shift up,
// Control up.
nlohmann::json key_input(const std::vector<std::string>& held, const std::string& key) {
  auto steps = nlohmann::json::array();
  for (const auto& k : held) steps.push_back({{"type", "keyDown"}, {"value", k}});
  steps.push_back({{"type", "keyDown"}, {"value", key}});
  steps.push_back({{"type", "keyUp"}, {"value", key}});
  for (auto k = held.rbegin(); k != held.rend(); ++k) steps.push_back({{"type", "keyUp"}, {"value", *k}});
  return {{"type", "key"}, {"id", "keyboard"}, {"actions", steps}};
}

// The extra braces around the scroll step make "actions" an array of one object.
nlohmann::json wheel_input(int x, int y, int dx, int dy) {
  return {{"type", "wheel"},
          {"id", "wheel"},
          {"actions", {{{"type", "scroll"}, {"origin", "viewport"}, {"x", x}, {"y", y}, {"deltaX", dx}, {"deltaY", dy}}}}};
}

}  // namespace ramifex::testing
