#include "korvel/pkg/storage/storage_test_support.h"

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>
#include <sys/wait.h>

#include <atomic>
#include <thread>

extern char** environ;

namespace Korvel::Storage::Testing {
namespace {

// The storage program run as a child on the same data folder; its exit
// status.
int runTool(const std::vector<std::string>& args)
{
    std::vector<std::string> all{KORVEL_STORAGE_TOOL};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& arg : all)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return -1;
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(TwoProcesses, TheChildsUsersAreSeenByTheParentsNextCallAndNeitherFailsOnTheOthersLock)
{
    const auto data = Plix10::Services::Testing::freshTestFolder("two_processes");
    ASSERT_EQ(runTool({data.string(), "users"}), 0);
    Sqlite3Storage parent(data / "storage" / "web.s3db");

    std::atomic<bool> stop{false};
    std::atomic<int> reads{0};
    std::vector<std::string> failures;
    std::thread reader([&] {
        while (!stop) {
            auto users = parent.GetUsers();
            if (!users)
                failures.push_back(errorText(users.error()));
            if (auto count = parent.AuthEnabled(); !count)
                failures.push_back(errorText(count.error()));
            ++reads;
        }
    });
    for (int i = 0; i < 6; ++i) {
        const std::string name = "user" + std::to_string(i);
        ASSERT_EQ(runTool({data.string(), "add-user", name, "hash"}), 0) << name;
        EXPECT_TRUE(parent.HasUser(name)) << name;
        if (i % 2 == 1) {
            ASSERT_EQ(runTool({data.string(), "delete-user", name}), 0) << name;
            EXPECT_FALSE(parent.HasUser(name)) << name;
        }
    }
    stop = true;
    reader.join();
    EXPECT_TRUE(failures.empty()) << failures.front();
    EXPECT_GT(reads.load(), 0);
    EXPECT_EQ(parent.GetUsersCount().value(), 3);
}

}  // namespace
}  // namespace Korvel::Storage::Testing
