// The whole update in the real window: release 0.1.2, started from an install folder of its
// own, finds 0.1.3 on a signed feed over HTTPS, installs it over its own file, saves the place
// and restarts: the same process then runs the 0.1.3 file as the session's one instance, and
// the saved place is for 0.1.3.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <optional>

#include "app/update/resume_state.hpp"
#include "tests/e2e/e2e_session.hpp"
#include "tests/support/eventually.hpp"
#include "tests/support/loopback_http_server.hpp"
#include "tests/support/minisign_keys.hpp"
#include "tests/support/tls_front.hpp"

namespace ramifex::testing {
namespace {

namespace fs = std::filesystem;

// The process whose program is `program` (or was, before the file was replaced), if any.
std::optional<pid_t> process_running(const fs::path& program) {
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::error_code error;
    const std::string exe = fs::read_symlink(entry.path() / "exe", error).string();
    if (!error && (exe == program.string() || exe == program.string() + " (deleted)")) return std::stoi(name);
  }
  return std::nullopt;
}

std::string program_of(pid_t pid) {
  std::error_code error;
  return fs::read_symlink(fs::path("/proc") / std::to_string(pid) / "exe", error).string();
}

// The process that owns `name` on the session bus, as the bus tells.
std::string bus_name_owner(const std::string& name) {
  const std::string command =
      "gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus "
      "--method org.freedesktop.DBus.GetConnectionUnixProcessID " + name + " 2>/dev/null";
  std::string output;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[128];
    while (std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
    ::pclose(pipe);
  }
  return output;  // "(uint32 1234,)\n"
}

TEST(UpdateEndToEnd, AnInstalledUpdateRestartsTheSameProcessIntoTheNewVersionWithItsPlace) {
  const std::string release = read_file(RAMIFEX_RELEASE_NEW);
  ASSERT_FALSE(release.empty());
  MinisignKeys keys;
  LoopbackHttpServer server;
  TlsFront front(server.port());
  const nlohmann::json feed = {
      {"version", "0.1.3"},
      {"notes", "The next release."},
      {"platforms",
       {{"linux-x86_64",
         {{"url", front.base_url() + "/ramifex-0.1.3"}, {"signature", base64(keys.sign(release, "version:0.1.3"))}}}}}};
  server.route("GET", "/latest.json", Script::fixed(200, feed.dump()));
  server.route("GET", "/ramifex-0.1.3", Script::fixed(200, release, "application/octet-stream"));

  TempDir install;
  const fs::path program = install / "ramifex";
  fs::copy_file(RAMIFEX_RELEASE_OLD, program);
  fs::permissions(program, fs::perms(0755));

  AppDriver app({"RAMIFEX_TEST_UPDATE_ENDPOINT=" + front.base_url() + "/latest.json",
                 "RAMIFEX_TEST_UPDATE_PUBKEY=" + keys.configured_key(),
                 "RAMIFEX_TEST_UPDATE_CA=" + front.ca_file().string()},
                program);
  app.launch();
  const std::optional<pid_t> pid = process_running(program);
  ASSERT_TRUE(pid);
  // After the restart the process is no longer WebDriver's to end: the test ends it, whatever
  // happens below.
  struct EndProcess {
    fs::path program;
    ~EndProcess() {
      if (auto running = process_running(program)) ::kill(*running, SIGTERM);
    }
  } end_process{program};

  ASSERT_EQ(app.invoke("update_check")["ok"], true);
  ASSERT_TRUE(eventually([&] {
    const auto status = app.invoke("update_status");
    return status["ok"] == true && status["value"]["kind"] == "ready";
  }, std::chrono::minutes(3))) << "the release is a whole program: its download takes a while on a busy machine";
  EXPECT_EQ(app.invoke("update_status")["value"],
            (nlohmann::json{{"kind", "ready"}, {"version", "0.1.3"}, {"notes", "The next release."}}));
  EXPECT_EQ(read_file(program), release);

  // A restart that works never answers: the page's call is left waiting.
  const fs::path resume_file = app.data_dir() / "app.ramifex.desktop" / "resume.json";
  app.run(R"js(
window.__ramifexTest.bridge.invoke("update_restart", {
  drafts: { t_one: "Unsent words" }, commenting: { threadId: "t_one", blockId: "b_one" } });
return true;
)js");
  // The new page may take the place at once: it is read as soon as it appears.
  std::string saved;
  ASSERT_TRUE(eventually([&] {
    saved = read_file(resume_file);
    return !saved.empty();
  }));
  auto place = app::parse_resume_state(saved);
  ASSERT_TRUE(place) << saved;
  EXPECT_EQ(place->for_version, "0.1.3");
  EXPECT_EQ(place->canvas_path, std::nullopt);
  EXPECT_EQ(place->drafts, (std::map<std::string, std::string>{{"t_one", "Unsent words"}}));
  EXPECT_EQ(place->commenting, (model::Anchor{"t_one", "b_one"}));

  EXPECT_TRUE(eventually([&] { return program_of(*pid) == program.string(); })) << program_of(*pid);
  EXPECT_TRUE(eventually([&] {
    return bus_name_owner("app.ramifex.desktop").find(std::to_string(*pid)) != std::string::npos;
  })) << "the restarted process is the session's one instance";
  ::kill(*pid, SIGTERM);
  EXPECT_TRUE(eventually([&] { return !process_running(program); })) << "SIGTERM ends the restarted application";
}

}  // namespace
}  // namespace ramifex::testing
