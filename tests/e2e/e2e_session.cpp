#include "tests/e2e/e2e_session.hpp"

namespace ramifex::testing {
namespace {

// The page's way to the transport: connect a port with a nonce, send one call, wait for its
// reply.
constexpr const char* kInvokeScript = R"js(
const [cmd, args, done] = arguments;
const nonce = "e2e-" + Math.random();
const onMessage = (event) => {
  if (event.source !== window || !event.data || event.data.ramifexBridge !== "port" || event.data.nonce !== nonce) return;
  window.removeEventListener("message", onMessage);
  const port = event.ports[0];
  port.onmessage = (message) => { if (message.data.id === 1) done(message.data); };
  port.postMessage({ id: 1, cmd, args });
};
window.addEventListener("message", onMessage);
window.postMessage({ ramifexBridge: "connect", nonce }, location.origin);
)js";

}  // namespace

AppDriver::AppDriver() {
  auto service = WebDriverService::start(
      WEBKIT_WEBDRIVER, {"XDG_DATA_HOME=" + (home_ / "data").string(), "XDG_CACHE_HOME=" + (home_ / "cache").string(),
                         "XDG_CONFIG_HOME=" + (home_ / "config").string()});
  if (!service) ADD_FAILURE() << service.error();
  else service_ = std::move(*service);
}

void AppDriver::launch() {
  session_.reset();
  ASSERT_TRUE(service_);
  auto session = WebDriverSession::create(
      service_->url(), WebDriverSession::browser_capabilities("ramifex", RAMIFEX_EXE, {"--automation"}));
  ASSERT_TRUE(session) << session.error();
  session_ = std::move(*session);
}

nlohmann::json AppDriver::invoke(const std::string& cmd, const nlohmann::json& args) {
  return run_async(kInvokeScript, nlohmann::json::array({cmd, args}));
}

nlohmann::json AppDriver::run(const std::string& script, const nlohmann::json& args) {
  if (!session_) {
    ADD_FAILURE() << "no session";
    return nullptr;
  }
  auto value = session_->execute(script, args);
  if (!value) ADD_FAILURE() << value.error();
  return value.value_or(nullptr);
}

nlohmann::json AppDriver::run_async(const std::string& script, const nlohmann::json& args) {
  if (!session_) {
    ADD_FAILURE() << "no session";
    return nullptr;
  }
  auto value = session_->execute_async(script, args);
  if (!value) ADD_FAILURE() << value.error();
  return value.value_or(nullptr);
}

}  // namespace ramifex::testing
