// The built "gui" program run as a child process under the test's folder,
// beside fake siblings and a fake cloud.
#include "trevo/cmd/gui/gui_program.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>
#include <httplib.h>

#include "services/testkit/scripted_server.h"
#include "services/testkit/test_folder.h"
#include "trevo/cmd/gui/api/gui_password.h"
#include "trevo/cmd/gui/api/program_hash.h"
#include "trevo/pkg/settings/settings.h"

// POSIX leaves this declaration to the program; Child copies the entries for the processes it
// starts.
extern char** environ;

namespace Trevo::Gui {
namespace {

namespace fs = std::filesystem;
using Plix10::Services::Testing::freePort;
using Plix10::Services::Testing::readFileText;
using Plix10::Services::Testing::ScriptedServer;

// Polls every 20 ms for up to 60 s and gives false on timeout. The condition runs at least once
// and is not called again after it has held, so it may have a side effect, as the waitpid call in
// Child::wait does.
bool waitUntil(const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// A child program ("gui" unless named) with the test's environment plus a
// private data root and no crash reporting; standard input from a pipe,
// standard error to "stderr.txt" in the data root.
class Child {
 public:
  // Builds the argument and environment arrays, then the file actions, then spawns. A failed pipe
  // or spawn is recorded as a test failure without throwing; pid_ then keeps a value that is not a
  // running child, which the destructor checks for.
  Child(const std::vector<std::string>& arguments, const fs::path& dataRoot,
        const std::string& program = TREVO_GUI_PROGRAM) {
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry) environment.emplace_back(*entry);
    environment.push_back("ProgramData=" + dataRoot.string());
    environment.push_back("TREVO_CRASH_DSN=");
    environment.push_back("TREVO_INSTALL_DIR=" + (dataRoot / "install").string());
    std::vector<char*> envp;
    // The pointers refer into the strings, so they are taken once the vector has its final size; a
    // later push_back could move the strings and leave the pointers dangling.
    for (auto& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::vector<std::string> args = {program};
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    // posix_spawn finds the end of both arrays by a null pointer.
    argv.push_back(nullptr);

    int in[2];
    EXPECT_EQ(::pipe(in), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    // The child must not keep a copy of the write end: it would hold its own standard input open
    // and never see end of input after the test closes its side.
    posix_spawn_file_actions_addclose(&actions, in[1]);
    const auto errors = (dataRoot / "stderr.txt").string();
    // Appending lets several children of one test share the file, such as the update service and
    // the GUI, without one cutting off what another wrote.
    posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    EXPECT_EQ(posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    // Held open until send or the destructor, so a child that reads its input waits instead of
    // meeting end of input at once.
    stdin_ = in[1];
  }
  // Runs also when a failed ASSERT leaves the test early, so no child stays behind holding its
  // port. The exited_ check matters because a reaped process id may already belong to another
  // process.
  ~Child() {
    if (stdin_ >= 0) ::close(stdin_);
    if (pid_ > 0 && !exited_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  // Good for one call per child: it closes the pipe after writing, which gives the child end of
  // input. The -1 keeps the destructor from closing the same descriptor number again.
  void send(const std::string& text) {
    EXPECT_EQ(::write(stdin_, text.data(), text.size()), ssize_t(text.size()));
    ::close(stdin_);
    stdin_ = -1;
  }
  // To be used before wait has succeeded, since the process id is no longer the child's
  // afterwards.
  void signal(int number) { ::kill(pid_, number); }
  // The exit status; -1 when the child did not end in time.
  int wait() {
    int status = 0;
    // With WNOHANG, waitpid gives 0 while the child runs and its id once it has ended. That same
    // call reaps the child and fills in status, so it must succeed only once.
    const bool ended = waitUntil([&] { return ::waitpid(pid_, &status, WNOHANG) == pid_; });
    if (!ended) return -1;
    exited_ = true;
    // Follows the shell convention for a death by signal: SIGTERM is 15, so a child that did not
    // handle it gives 143 and cannot be mistaken for an orderly exit with 0.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

 private:
  pid_t pid_ = -1;
  int stdin_ = -1;
  bool exited_ = false;
};

// Whether a socket listens on every IPv4 interface at the port.
bool listensOnEveryInterface(int port) {
  // The Linux kernel's table of IPv4 TCP sockets, one per line after a heading. The heading needs
  // no special care because its words do not match the wanted address.
  std::ifstream table("/proc/net/tcp");
  std::string line;
  char wanted[32];
  // The table writes address and port in upper-case hexadecimal, the port with four digits: port
  // 8080 on every interface reads 00000000:1F90.
  std::snprintf(wanted, sizeof wanted, "00000000:%04X", port);
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state;
    fields >> slot >> local >> remote >> state;
    // Both conditions are needed, since a socket in another state can show the same local address.
    if (local == wanted && state == "0A") return true;
  }
  return false;
}

// One IPv4 address of this machine that is not loopback; empty without one.
std::string externalAddress() {
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return {};
  std::string found;
  for (auto* entry = list; entry && found.empty(); entry = entry->ifa_next) {
    // getifaddrs may give an entry without an address, so the pointer is tested before the family
    // is read.
    if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET) continue;
    char text[INET_ADDRSTRLEN];
    const auto* address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
    ::inet_ntop(AF_INET, &address->sin_addr, text, sizeof text);
    if (std::string(text).rfind("127.", 0) != 0) found = text;
  }
  ::freeifaddrs(list);
  return found;
}

// Gives each test its own folder, a settings file and three scripted servers standing for the
// agent, the update service and the cloud. The servers are members, so they exist before SetUp
// writes their ports into the settings.
class GuiProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    folder =
        Plix10::Services::Testing::freshTestFolder(::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(folder / "static" / "sub");
    // No index.html is written here, so a request for the root gets a folder listing until a test
    // adds one.
    std::ofstream(folder / "static" / "sub" / "page.txt") << "page";
    // Chosen before the settings are written, so that the test knows where the GUI will listen
    // without asking it.
    port = freePort();
    std::ofstream(folder / "config.yaml")
        << "installation_id: inst-1\nserver_url: " << cloud.baseUrl() << "\nagent:\n  rest_port: " << agent.port()
        << "\nupdater:\n  rest_port: " << updater.port() << "\ngui:\n  rest_port: " << port << "\n";
  }
  std::vector<std::string> folderOptions() const {
    return {"-d", (folder / "data").string(),   "-l", (folder / "logs").string(),
            "-f", (folder / "static").string(), "-c", (folder / "config.yaml").string()};
  }
  std::string log() const { return readFileText(folder / "logs" / "gui.log"); }
  httplib::Client http(const std::string& host = "127.0.0.1") { return httplib::Client(host, port); }

  fs::path folder;
  ScriptedServer agent, updater, cloud;
  int port = 0;
};

// Walks one GUI process through its life: start, static files, login, access from a non-loopback
// address, and an orderly end on SIGTERM.
TEST_F(GuiProgram, ServesTheStaticFolderAndTheApiOnEveryInterfaceAndStopsOnSigterm) {
  Child gui(folderOptions(), folder);
  const std::string started = "Сервер запущен на http://0.0.0.0:" + std::to_string(port);
  // The line is logged after the server has bound its port, so requests may follow at once without
  // retries.
  ASSERT_TRUE(waitUntil([&] { return log().find(started) != std::string::npos; })) << log();
  EXPECT_NE(log().find("Каталог SPA - " + (folder / "static").string()), std::string::npos);
  EXPECT_TRUE(listensOnEveryInterface(port));

  auto listing = http().Get("/");
  ASSERT_TRUE(listing);
  EXPECT_EQ(listing->status, 200);
  EXPECT_NE(listing->body.find("sub/"), std::string::npos);
  // Added while the server runs: the next request for the root must give this page instead of the
  // listing, without a restart.
  std::ofstream(folder / "static" / "index.html") << "<html>spa</html>";
  auto index = http().Get("/");
  ASSERT_TRUE(index);
  EXPECT_EQ(index->body, "<html>spa</html>");
  auto missing = http().Get("/no/such/route");
  ASSERT_TRUE(missing);
  // An unknown route is not answered with index.html, although that file exists by now.
  EXPECT_EQ(missing->status, 404);

  // A login stores the credentials and tells both siblings.
  cloud.script("POST", "/api/v1/user/auth", {{200, {}, R"({"token":"tok-9"})"}});
  auto login = http().Post("/api/v1/login", R"({"login":"cashier","password":"pw-secret"})", "application/json");
  ASSERT_TRUE(login);
  EXPECT_EQ(login->status, 200);
  // Waiting for one request at each sibling makes the index 0 below valid.
  EXPECT_TRUE(agent.waitForRequests(1));
  EXPECT_TRUE(updater.waitForRequests(1));
  EXPECT_EQ(agent.requests()[0].path, "/api/v1/settings_changed");
  EXPECT_EQ(updater.requests()[0].path, "/api/v1/settings_changed");
  // The settings file must not hold the password as typed.
  EXPECT_EQ(readFileText(folder / "config.yaml").find("pw-secret"), std::string::npos);

  const std::string external = externalAddress();
  // A machine with loopback alone skips this part rather than failing.
  if (!external.empty()) {
    // A real remote peer: read-only routes, nothing that changes.
    auto info = http(external).Get("/api/v1/info");
    ASSERT_TRUE(info);
    EXPECT_EQ(info->status, 200);
    auto logout = http(external).Post("/api/v1/logout", "", "application/json");
    ASSERT_TRUE(logout);
    // No GUI password has been stored in this run; the same peer may read the info route and the
    // static page but is refused the logout.
    EXPECT_EQ(logout->status, 403);
    auto page = http(external).Get("/sub/page.txt");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->body, "page");
  }

  gui.signal(SIGTERM);
  // Status 0 shows that the program handled the signal, since dying of it would give 143.
  EXPECT_EQ(gui.wait(), 0);
  const std::string text = log();
  EXPECT_NE(text.find("Останавливаем сервис..."), std::string::npos);
  EXPECT_NE(text.find("Сервис остановлен..."), std::string::npos);
  // The log may tell of the login but must hold neither the password nor the token the cloud gave.
  EXPECT_EQ(text.find("pw-secret"), std::string::npos);
  EXPECT_EQ(text.find("tok-9"), std::string::npos);
}

TEST_F(GuiProgram, BesideTheRealUpdateServiceReportsItsVersionAndTellsItOfSettingsChanges) {
  // The real update service takes the fake's place at a port of its own.
  const int updaterPort = freePort();
  const auto settingsFile = folder / "config.yaml";
  // Opening the stream truncates the file from SetUp, so the settings now name the real update
  // service's port in place of the fake's.
  std::ofstream(settingsFile) << "installation_id: inst-1\nserver_url: " << cloud.baseUrl()
                              << "\nagent:\n  rest_port: " << agent.port() << "\nupdater:\n  rest_port: " << updaterPort
                              << "\ngui:\n  rest_port: " << port << "\n";
  const auto updaterLog = [&] { return readFileText(folder / "logs" / "updater.log"); };
  // Shares the settings file and the logs folder with the GUI but has a data folder of its own.
  Child realUpdater(
      {"-d", (folder / "updater-data").string(), "-l", (folder / "logs").string(), "-c", settingsFile.string()}, folder,
      TREVO_UPDATER_PROGRAM);
  const std::string updaterStarted = "Сервер запущен на http://127.0.0.1:" + std::to_string(updaterPort);
  // The update service has to be listening before the GUI is asked for versions, which it fetches
  // from there.
  ASSERT_TRUE(waitUntil([&] { return updaterLog().find(updaterStarted) != std::string::npos; })) << updaterLog();
  Child gui(folderOptions(), folder);
  const std::string started = "Сервер запущен на http://0.0.0.0:" + std::to_string(port);
  ASSERT_TRUE(waitUntil([&] { return log().find(started) != std::string::npos; })) << log();

  // Both version routes carry the record the update service gives of itself.
  const auto hash = fileHash(TREVO_UPDATER_PROGRAM);
  ASSERT_TRUE(hash);
  // The text is compared literally, so the order of the fields counts. For a hash of ab12 it ends
  // in "executable_hash":"ab12"}.
  const std::string record = R"({"service_version":"1.1.1","executable_hash":")" + *hash + R"("})";
  auto own = httplib::Client("127.0.0.1", updaterPort).Get("/api/v1/version");
  ASSERT_TRUE(own);
  // The service's own answer ends in a newline, while the same record nested in the GUI's answer
  // below is looked for without one.
  EXPECT_EQ(own->body, record + "\n");
  auto versions = http().Get("/api/v1/versions");
  ASSERT_TRUE(versions);
  EXPECT_EQ(versions->status, 200);
  EXPECT_NE(versions->body.find(R"("qu":)" + record), std::string::npos) << versions->body;
  auto infos = http().Get("/api/v1/get_srvs_infos");
  ASSERT_TRUE(infos);
  EXPECT_EQ(infos->status, 200);
  EXPECT_NE(infos->body.find(*hash), std::string::npos) << infos->body;

  // A new server address through the GUI reaches the update service's
  // settings-change route, and the shared file holds it.
  const std::string notified = "Пришло опевещение об изменениинастроек от 127.0.0.1";
  // Shows that the notice is not there beforehand, so finding it later can be put down to the
  // change made below.
  EXPECT_EQ(updaterLog().find(notified), std::string::npos);
  ScriptedServer otherCloud;
  auto changed =
      http().Post("/api/v1/config", R"({"server_url":")" + otherCloud.baseUrl() + R"("})", "application/json");
  ASSERT_TRUE(changed);
  EXPECT_EQ(changed->status, 200) << changed->body;
  EXPECT_TRUE(waitUntil([&] { return updaterLog().find(notified) != std::string::npos; })) << updaterLog();
  // Looks through the agent's requests by path instead of taking the first, because the version
  // queries above may have reached the agent too.
  EXPECT_TRUE(waitUntil([&] {
    for (const auto& request : agent.requests())
      if (request.path == "/api/v1/settings_changed") return true;
    return false;
  }));
  EXPECT_NE(readFileText(settingsFile).find(otherCloud.baseUrl()), std::string::npos);

  gui.signal(SIGTERM);
  EXPECT_EQ(gui.wait(), 0);
  realUpdater.signal(SIGTERM);
  EXPECT_EQ(realUpdater.wait(), 0);
  EXPECT_NE(updaterLog().find("Сервис остановлен..."), std::string::npos);
}

// Runs the program twice on one data folder: the first run stores a password and the second
// removes it. Each run ends by itself, without the service being started.
TEST_F(GuiProgram, SetPasswordWritesTheHashAndAnEmptyLineRemovesIt) {
  auto options = folderOptions();
  options.push_back("--set-password");
  {
    Child set(options, folder);
    set.send("remote-secret\n");
    EXPECT_EQ(set.wait(), 0);
  }
  const auto file = folder / "data" / kGuiPasswordFile;
  ASSERT_TRUE(fs::exists(file));
  // Exactly read and write for the owner, 0600; a further bit for group or others fails the
  // comparison.
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  const auto hash = storedGuiPasswordHash(folder / "data");
  ASSERT_TRUE(hash);
  // The prefix marks a bcrypt hash, which carries its own salt, so the check below uses
  // passwordMatches instead of comparing with a fixed text.
  EXPECT_EQ(hash->rfind("$2b$", 0), 0u);
  EXPECT_TRUE(passwordMatches("remote-secret", *hash));
  EXPECT_EQ(readFileText(file).find("remote-secret"), std::string::npos);
  {
    Child remove(options, folder);
    remove.send("\n");
    EXPECT_EQ(remove.wait(), 0);
  }
  EXPECT_FALSE(fs::exists(file));
}

// The bind fails on the service's start thread, after start has already returned success, so the
// status has to come from that thread ending the process.
TEST_F(GuiProgram, APortInUseEndsTheProgramWithAFailure) {
  // A plain listener: the port is taken for any other socket.
  const int holder = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(uint16_t(port));
  // The zeroed address means every interface, the same one the GUI asks for, so the two collide on
  // the port.
  ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(holder, 1), 0);
  Child gui(folderOptions(), folder);
  EXPECT_EQ(gui.wait(), 1);
  EXPECT_NE(log().find("FATAL"), std::string::npos) << log();
  // The reason reaches standard error too, not only the log file.
  const auto said = readFileText(folder / "stderr.txt");
  EXPECT_NE(said.find("address already in use"), std::string::npos) << said;
  ::close(holder);
}

TEST_F(GuiProgram, ASettingsFileThatDoesNotDecodeEndsTheRunWithStatusOneAndSaysWhy) {
  // Valid YAML, but a sequence at the top where a mapping is expected. Reading the settings fails,
  // run throws, and the start thread logs the text, prints it to standard error and ends the
  // process with 1.
  std::ofstream(folder / "config.yaml") << "- not\n- a mapping\n";
  Child gui(folderOptions(), folder);
  EXPECT_EQ(gui.wait(), 1);
  EXPECT_NE(log().find("Ошибка при чтении файла настроек - "), std::string::npos) << log();
  const auto said = readFileText(folder / "stderr.txt");
  EXPECT_NE(said.find("Ошибка при чтении файла настроек - "), std::string::npos) << said;
}

TEST_F(GuiProgram, ARefusedServiceCommandEndsWithStatusOneAndSaysWhy) {
  // Neither a settings file nor a static folder is passed: with -s the program ends after the host
  // has answered the command and creates no service.
  Child gui({"-s", "bogus", "-d", (folder / "data").string(), "-l", (folder / "logs").string()}, folder);
  EXPECT_EQ(gui.wait(), 1);
  const auto said = readFileText(folder / "stderr.txt");
  EXPECT_NE(said.find("bogus"), std::string::npos) << said;
}

// Changes the environment of the test process itself, so the variable is removed first, in case
// the caller had set it, and again at the end for the tests that follow.
TEST(GuiCrashAddress, TheEnvironmentOverridesAndEmptyDisables) {
  ::unsetenv("TREVO_CRASH_DSN");
  const std::string builtIn = guiCrashAddress();
  EXPECT_EQ(builtIn.rfind("https://0d3f6a9c2e5b8174d0f3a6c9e2b58147:1e4a7d0c3f6b9258e1a4d7c0f3b69285@", 0), 0u);
  EXPECT_EQ(builtIn.substr(builtIn.size() - 4), "/123");
  ::setenv("TREVO_CRASH_DSN", "", 1);
  EXPECT_EQ(guiCrashAddress(), "");
  ::unsetenv("TREVO_CRASH_DSN");
}

}  // namespace
}  // namespace Trevo::Gui
