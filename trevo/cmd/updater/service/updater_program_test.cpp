// The built program run as a child process, with every folder it touches
// under the test's folder.
#include "trevo/cmd/updater/api/program_file.h"

#include "services/testkit/test_folder.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace Trevo::Updater {
namespace {

namespace fs = std::filesystem;
using Plix10::Services::Testing::readFileText;

constexpr auto kBound = std::chrono::seconds(60);

fs::path updaterProgram()
{
    const char* path = std::getenv("UPDATER_PROGRAM");
    return path ? fs::path(path) : fs::path();
}

// Waits, polling, until the condition holds or the generous bound passes.
template <class Condition>
bool eventually(Condition condition)
{
    const auto until = std::chrono::steady_clock::now() + kBound;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

class Program {
public:
    Program(const fs::path& folder, std::vector<std::string> arguments) : folder_(folder)
    {
        std::vector<std::string> environment = {"ProgramData=" + (folder / "programdata").string(),
                                                "TREVO_INSTALL_DIR=" + (folder / "install").string(),
                                                "TREVO_CRASH_DSN=", "TZ=Europe/Moscow",
                                                "PATH=/usr/bin:/bin"};
        arguments.insert(arguments.begin(), updaterProgram().string());
        std::vector<char*> argv, envp;
        for (auto& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        for (auto& entry : environment)
            envp.push_back(entry.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        const auto errors = (folder / "stderr.txt").string();
        posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Program()
    {
        if (pid_ > 0 && !status_) {
            ::kill(pid_, SIGKILL);
            wait();
        }
    }
    // The exit status, or 128 + the signal's number.
    std::optional<int> wait()
    {
        if (status_)
            return status_;
        const auto until = std::chrono::steady_clock::now() + kBound;
        while (std::chrono::steady_clock::now() < until) {
            int raw = 0;
            if (::waitpid(pid_, &raw, WNOHANG) == pid_) {
                status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
                return status_;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return std::nullopt;
    }
    void signal(int number) { ::kill(pid_, number); }
    bool started() const { return pid_ > 0; }

private:
    fs::path folder_;
    pid_t pid_ = -1;
    std::optional<int> status_;
};

class UpdaterProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(updaterProgram().empty()) << "UPDATER_PROGRAM names the built program";
        folder = Plix10::Services::Testing::freshTestFolder(
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(folder / "install" / "bin");
        settingsFile = folder / "config.yaml";
        writeSettings(0);
    }
    void writeSettings(int port)
    {
        std::ofstream(settingsFile) << "updater:\n  rest_port: " << port << "\nagent:\n  rest_port: 1\ngui:\n  rest_port: 1\n";
    }
    std::vector<std::string> arguments() const
    {
        return {"-d", (folder / "data").string(), "-l", (folder / "logs").string(), "-c", settingsFile.string()};
    }
    std::string logText() const { return readFileText(folder / "logs" / "updater.log"); }
    // The port from the server's log line.
    int waitForPort() const
    {
        int port = 0;
        eventually([&] {
            std::smatch match;
            const auto text = logText();
            if (std::regex_search(text, match, std::regex("Сервер запущен на http://127\\.0\\.0\\.1:([0-9]+)")))
                port = std::stoi(match[1]);
            return port != 0;
        });
        return port;
    }

    fs::path folder, settingsFile;
};

TEST_F(UpdaterProgram, RunsInTheForegroundAnswersItsRoutesAndStopsOnSigterm)
{
    Program updater(folder, arguments());
    ASSERT_TRUE(updater.started());
    const int port = waitForPort();
    ASSERT_NE(port, 0) << logText();
    httplib::Client http("127.0.0.1", port);

    const auto hash = fileHash(updaterProgram());
    ASSERT_TRUE(hash);
    auto version = http.Get("/api/v1/version");
    ASSERT_TRUE(version);
    EXPECT_EQ(version->status, 200);
    EXPECT_EQ(version->body, "{\"service_version\":\"1.1.1\",\"executable_hash\":\"" + *hash + "\"}\n");
    EXPECT_EQ(version->get_header_value("Content-Type"), "application/json; charset=utf-8");
    EXPECT_EQ(version->get_header_value("Pragma"), "no-cache");

    auto info = http.Get("/api/v1/service_info.json");
    ASSERT_TRUE(info);
    EXPECT_EQ(info->body, "{\"service_version\":\"1.1.1\",\"executable_path\":\"" +
                              fs::canonical(updaterProgram()).string() + "\",\"executable_hash\":\"" + *hash +
                              "\"}\n");
    auto status = http.Get("/api/v1/get_srv_info");
    ASSERT_TRUE(status);
    EXPECT_EQ(status->body, "{\"service_version\":\"1.1.1\",\"executable_hash\":\"" + *hash +
                                "\",\"cloud_connection_err\":\"\",\"last_task_err\":\"\",\"fail_status\":false}\n");
    auto tasks = http.Get("/api/v1/tasks");
    ASSERT_TRUE(tasks);
    EXPECT_EQ(tasks->body, "{\"tasks\":[],\"offset\":0,\"limit\":0,\"count\":0}\n");

    auto debug = http.Post("/api/debug/tasks", "", "application/json");
    ASSERT_TRUE(debug);
    EXPECT_EQ(debug->status, 404);
    EXPECT_EQ(debug->body, "");
    auto unknown = http.Get("/api/v1/nothing");
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->status, 404);
    auto cancel = http.Get("/api/v1/task_cancel?id=x1");
    ASSERT_TRUE(cancel);
    EXPECT_EQ(cancel->status, 500);
    EXPECT_EQ(cancel->body, "{\"error_text\":\"strconv.ParseInt: parsing \\\"x1\\\": invalid syntax\"}\n");

    updater.signal(SIGTERM);
    EXPECT_EQ(updater.wait(), 0);
    const auto log = logText();
    for (const char* line : {"*************************************************************",
                             "Запуск сервиса обновления Quen Trevo v.1.1.1", "Каталог данных - ",
                             "Вход в основной цикл сервиса", "Старт сервиса...", "Останавливаем сервис...",
                             "Сервис остановлен..."})
        EXPECT_NE(log.find(line), std::string::npos) << line;
    EXPECT_TRUE(fs::exists(folder / "data" / "updater_db.sqlite3"));
}

TEST_F(UpdaterProgram, TheShutdownRouteEndsTheProcessWithoutAnAnswer)
{
    Program updater(folder, arguments());
    const int port = waitForPort();
    ASSERT_NE(port, 0) << logText();
    httplib::Client http("127.0.0.1", port);
    auto answer = http.Get("/api/v1/service_shutdown");
    EXPECT_FALSE(answer);
    EXPECT_EQ(updater.wait(), 248);
    EXPECT_NE(logText().find("Shutdown by command"), std::string::npos);
}

TEST_F(UpdaterProgram, StartFailuresEndWithAFailureStatusAndTheirMessage)
{
    // A taken port: another program listens on it (without sharing it).
    const int taken = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(taken, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(taken, 1), 0);
    socklen_t length = sizeof address;
    ::getsockname(taken, reinterpret_cast<sockaddr*>(&address), &length);
    writeSettings(ntohs(address.sin_port));
    {
        Program updater(folder, arguments());
        const auto status = updater.wait();
        ASSERT_TRUE(status);
        EXPECT_NE(*status, 0);
        EXPECT_NE(logText().find("address already in use"), std::string::npos) << logText();
    }
    ::close(taken);
    // A settings file that does not decode.
    std::ofstream(settingsFile) << "updater: [1, 2\n";
    {
        Program updater(folder, arguments());
        const auto status = updater.wait();
        ASSERT_TRUE(status);
        EXPECT_NE(*status, 0);
        EXPECT_NE(logText().find("Ошибка при чтении файла настроек - "), std::string::npos);
    }
    // A log folder that cannot be written: a file stands in its place.
    std::ofstream(folder / "not-a-folder") << "x";
    {
        auto args = arguments();
        args[3] = (folder / "not-a-folder" / "logs").string();
        Program updater(folder, args);
        const auto status = updater.wait();
        ASSERT_TRUE(status);
        EXPECT_NE(*status, 0);
        EXPECT_NE(readFileText(folder / "stderr.txt").find("is not writable"), std::string::npos)
            << readFileText(folder / "stderr.txt");
    }
}

}  // namespace
}  // namespace Trevo::Updater
