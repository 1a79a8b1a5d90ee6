#include "tests/e2e/e2e_session.hpp"

#include <csignal>
#include <fstream>
#include <iostream>
#include <thread>

#include <sys/wait.h>

#include "tests/e2e/test_bound.hpp"

namespace ramifex::testing {
namespace {

// The page's way to the transport: connect a port with a nonce, send one call, wait for its
// reply. A port receives batches: event texts, which every port gets, and [call id, reply
// text] pairs, so the reply is looked for in each batch and parsed from its text. A large text
// is null in its batch and came before it as the detail of the nonce's "ramifex-text:" event.
// `@ARGS@` is the JavaScript expression of the arguments.
constexpr std::string_view kInvokeScript = R"js(
const [cmd, given, done] = arguments;
const args = @ARGS@;
const nonce = "e2e-" + Math.random();
const carried = [];
window.addEventListener("ramifex-text:" + nonce, (event) => carried.push(event.detail));
const onMessage = (event) => {
  if (event.source !== window || !event.data || event.data.ramifexBridge !== "port" || event.data.nonce !== nonce) return;
  window.removeEventListener("message", onMessage);
  const port = event.ports[0];
  port.onmessage = (message) => {
    for (const delivery of message.data) {
      const text = (Array.isArray(delivery) ? delivery[1] : delivery) ?? carried.shift();
      if (Array.isArray(delivery) && delivery[0] === 1) done(JSON.parse(text));
    }
  };
  port.postMessage({ id: 1, cmd, args });
};
window.addEventListener("message", onMessage);
window.postMessage({ ramifexBridge: "connect", nonce }, location.origin);
)js";

// A script as a step of the report: its first lines.
std::string step_of(std::string_view what, const std::string& script) {
  constexpr std::size_t kShown = 300;
  std::string step(what);
  step += ": ";
  step += script.size() > kShown ? script.substr(0, kShown) + "…" : script;
  return step;
}

}  // namespace

AppDriver::AppDriver(std::vector<std::string> environment, std::filesystem::path program, AppStart start)
    : program_(std::move(program)), start_(start) {
  std::filesystem::create_directories(home());
  environment_ = {"HOME=" + home().string(), "XDG_DATA_HOME=" + data_dir().string(),
                  "XDG_CACHE_HOME=" + (home_ / "cache").string(), "XDG_CONFIG_HOME=" + config_dir().string()};
  environment_.insert(environment_.end(), environment.begin(), environment.end());
  watch_output(output());
  std::vector<std::string> driver_args;
  if (start_ == AppStart::ByTest) {
    inspector_port_ = free_loopback_port();
    driver_args = {"--target=127.0.0.1:" + std::to_string(inspector_port_), "--replace-on-new-session"};
  }
  auto service = WebDriverService::start(WEBKIT_WEBDRIVER, environment_, output(), driver_args);
  if (!service) ADD_FAILURE() << service.error();
  else service_ = std::move(*service);
}

AppDriver::~AppDriver() {
  quit();
  service_.reset();
  std::cerr << "--- output of " << program_.filename().string() << " ---\n"
            << read_file(output()) << "--- end of its output ---" << std::endl;
  forget_output(output());
}

void AppDriver::quit() {
  session_.reset();
  if (app_pid_ == 0) return;
  kill(app_pid_, SIGTERM);
  waitpid(app_pid_, nullptr, 0);
  app_pid_ = 0;
}

std::unique_ptr<WebDriverSession> AppDriver::new_session() {
  note_step("starting a WebDriver session with " + program_.string());
  if (start_ == AppStart::ByDriver) {
    auto session = WebDriverSession::create(
        service_->url(), WebDriverSession::browser_capabilities("ramifex", program_.string(), {"--automation"}));
    if (!session) ADD_FAILURE() << session.error();
    return session ? std::move(*session) : nullptr;
  }
  // The application answers on its inspector port once it is up, and again once its page is;
  // a request made while the page is frozen is not answered, so each has a short limit.
  const nlohmann::json any = {{"capabilities", {{"alwaysMatch", nlohmann::json::object()}}}};
  std::string last_error;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(3);
  do {
    auto session = WebDriverSession::create(service_->url(), any, std::chrono::seconds(10));
    if (session) return std::move(*session);
    last_error = session.error();
    // Whether the application's inspector takes a session shows only by asking again.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  } while (std::chrono::steady_clock::now() < deadline);
  ADD_FAILURE() << last_error;
  return nullptr;
}

void AppDriver::launch() {
  quit();
  ASSERT_TRUE(service_);
  if (start_ == AppStart::ByTest) {
    std::vector<std::string> environment = environment_;
    environment.push_back("WEBKIT_INSPECTOR_SERVER=127.0.0.1:" + std::to_string(inspector_port_));
    auto pid = spawn_with_environment(program_.string(), {"--automation"}, environment, output());
    ASSERT_TRUE(pid) << pid.error();
    app_pid_ = *pid;
  }
  session_ = new_session();
  ASSERT_TRUE(session_);
  // A session attached while the page was still starting may keep seeing that first state:
  // the page is loaded again under the session.
  if (start_ == AppStart::ByTest) {
    ASSERT_TRUE(session_->refresh());
  }
  dismiss_first_run();
}

void AppDriver::reconnect() {
  session_.reset();
  session_ = new_session();
  ASSERT_TRUE(session_);
}

void AppDriver::dismiss_first_run() {
  constexpr const char* kDone = R"js(
const title = document.querySelector('.settings-modal h2');
// A key an earlier application of this run left in the keyring makes its provider usable.
const test = window.__ramifexTest;
if (!title && test && test.store.getState().providers.some((p) => p.state === 'ready')) return true;
if (!title || title.textContent !== 'Connect a model to get started') return null;
document.querySelector('.settings-modal .modal-actions button').click();
return true;
)js";
  ASSERT_EQ(wait_for(kDone), true);
  ASSERT_EQ(wait_for("return document.querySelector('.settings-modal') === null;"), true);
}

nlohmann::json AppDriver::invoke(const std::string& cmd, const nlohmann::json& args) {
  note_step("invoking " + cmd);
  return execute_async(invoke_script("given"), nlohmann::json::array({cmd, args}));
}

nlohmann::json AppDriver::invoke_expression(const std::string& cmd, const std::string& args_expression) {
  note_step("invoking " + cmd);
  return execute_async(invoke_script(args_expression), nlohmann::json::array({cmd, nullptr}));
}

std::string AppDriver::invoke_script(std::string_view args_expression) {
  std::string script(kInvokeScript);
  script.replace(script.find("@ARGS@"), 6, args_expression);
  return script;
}

nlohmann::json AppDriver::run(const std::string& script, const nlohmann::json& args) {
  note_step(step_of("running", script));
  return execute(script, args);
}

nlohmann::json AppDriver::execute(const std::string& script, const nlohmann::json& args) {
  if (!session_) {
    ADD_FAILURE() << "no session";
    return nullptr;
  }
  auto value = session_->execute(script, args);
  if (!value) ADD_FAILURE() << value.error();
  return value.value_or(nullptr);
}

nlohmann::json AppDriver::run_async(const std::string& script, const nlohmann::json& args) {
  note_step(step_of("running", script));
  return execute_async(script, args);
}

nlohmann::json AppDriver::execute_async(const std::string& script, const nlohmann::json& args) {
  if (!session_) {
    ADD_FAILURE() << "no session";
    return nullptr;
  }
  auto value = session_->execute_async(script, args);
  if (!value) ADD_FAILURE() << value.error();
  return value.value_or(nullptr);
}

nlohmann::json AppDriver::wait_for(const std::string& script, const nlohmann::json& args,
                                   std::chrono::milliseconds limit) {
  note_step(step_of("waiting for", script));
  auto deadline = std::chrono::steady_clock::now() + limit;
  nlohmann::json value;
  do {
    value = execute(script, args);
    if (!value.is_null() && value != false) return value;
    // The page sends no signal for a condition a test waits on: the script is asked again.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  } while (std::chrono::steady_clock::now() < deadline);
  ADD_FAILURE() << "still waiting for: " << script;
  return nullptr;
}

void AppDriver::click(const std::string& css) {
  // An element a test clicks may come a little after the view it waited for: a canvas's windows
  // come once its camera is in place.
  if (wait_for("return document.querySelector(arguments[0]) !== null;", nlohmann::json::array({css})) != true) return;
  // The driver presses where the element stands and lets go where it stands a moment later: an
  // element still moving (a window on its way in, the camera on its way somewhere) has the
  // release land beside it, on an ancestor, and no click reaches it. It is clicked once it has
  // stood still for a frame, or after a second of moving.
  run_async(R"js(
    const [css, done] = arguments;
    const started = performance.now();
    let last = null;
    const look = () => {
      const r = document.querySelector(css)?.getBoundingClientRect();
      const now = r ? [r.left, r.top, r.width, r.height].join() : "gone";
      if (now === last || performance.now() - started > 1000) return done(true);
      last = now;
      requestAnimationFrame(look);
    };
    look();
  )js",
            nlohmann::json::array({css}));
  note_step("clicking " + css);
  auto element = session().find_element(css);
  ASSERT_TRUE(element) << element.error();
  auto clicked = session().click(*element);
  // On a loaded machine WebKitWebDriver now and then answers a click with a bare "unknown
  // error". An element that is gone since took the click; one still there is clicked again.
  // A window just put in is laid out only when the page next draws (the page skips windows out
  // of view and tells which are in view as it draws): until then an element in it is "not
  // interactable", and is clicked again once two frames have passed.
  for (int retry = 0; retry < 4 && !clicked; ++retry) {
    const bool unknown = clicked.error().find("(500)") != std::string::npos;
    const bool not_laid_out = clicked.error().find("not interactable") != std::string::npos;
    if (!unknown && !not_laid_out) break;
    if (unknown) {
      // The driver tells nothing of when it can take a click again: a short rest before the retry.
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    } else {
      run_async("const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done(true)));");
    }
    element = session().find_element(css);
    if (!element) return;
    clicked = session().click(*element);
  }
  ASSERT_TRUE(clicked) << clicked.error();
}

void AppDriver::save_screenshot(const std::string& name) {
  note_step("taking the screenshot " + name);
  // The snapshot shows the last painted frame: let the page paint what it holds now.
  run_async("const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done(true)));");
  auto png = session().screenshot_png();
  ASSERT_TRUE(png) << png.error();
  ASSERT_GT(png->size(), 8u);
  EXPECT_EQ(png->substr(1, 3), "PNG");
  std::filesystem::create_directories(E2E_ARTIFACTS_DIR);
  std::ofstream(std::filesystem::path(E2E_ARTIFACTS_DIR) / (name + ".png"), std::ios::binary) << *png;
}

std::vector<std::string> files_holding(const std::filesystem::path& folder, const std::string& text) {
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(
           folder, std::filesystem::directory_options::skip_permission_denied)) {
    if (entry.is_regular_file() && read_file(entry.path()).find(text) != std::string::npos) {
      found.push_back(entry.path().string());
    }
  }
  return found;
}

}  // namespace ramifex::testing
