/*
 * Checks that separate processes can share one database file, by running the storage tool as a
 * child while this process reads through its own storage. The fixture points the environment at
 * folders under the test's root before a child starts, because children inherit it. Each test
 * first runs the tool once to create the file, then keeps a reader thread busy while more children
 * work. The reader's failures are gathered in a vector that is examined after the thread is
 * joined.
 */
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <future>
#include <thread>

#include "korvel/pkg/storage/storage_test_support.h"

extern char** environ;

namespace Korvel::Storage::Testing {
namespace {

// The storage program run as a child on the same data folder; its exit
// status. Its standard output goes to the file given, else nowhere.
int runTool(const std::vector<std::string>& args, const std::filesystem::path& output = "/dev/null") {
  std::vector<std::string> all{KORVEL_STORAGE_TOOL};
  all.insert(all.end(), args.begin(), args.end());
  // These pointers lead into the strings of all, so all must not change from here until the spawn.
  // The list needs the closing null pointer.
  std::vector<char*> argv;
  for (auto& arg : all) argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t child = 0;
  const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns its error number directly, and no child exists to wait for in that case.
  if (spawned != 0) return -1;
  int status = 0;
  // A signal can interrupt the wait before the child ends; only then is it repeated.
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  // A child killed by a signal has no exit status and gives -1, which no expected status equals.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The children find the previous server's folders under the test's root.
class TwoProcesses : public testing::Test {
 protected:
  void SetUp() override {
    root_ = Plix10::Services::Testing::freshTestFolder(std::string("two_processes.") +
                                                       testing::UnitTest::GetInstance()->current_test_info()->name());
    for (const auto& [name, folder] : {std::pair{"ProgramData", "ProgramData"}, std::pair{"XDG_DATA_HOME", "user"}}) {
      // The old value is copied before setenv, which may invalidate the pointer from getenv. An
      // unset variable is kept as nullopt so that TearDown removes it again instead of leaving it
      // empty.
      if (const char* old = std::getenv(name))
        saved_.emplace_back(name, old);
      else
        saved_.emplace_back(name, std::nullopt);
      ::setenv(name, (root_ / folder).c_str(), 1);
    }
  }
  void TearDown() override {
    for (const auto& [name, value] : saved_)
      value ? ::setenv(name.c_str(), value->c_str(), 1) : ::unsetenv(name.c_str());
  }

  std::filesystem::path root_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(TwoProcesses, TheChildsUsersAreSeenByTheParentsNextCallAndNeitherFailsOnTheOthersLock) {
  const auto data = root_ / "data";
  // This first run makes the database file that the parent storage then opens by path.
  ASSERT_EQ(runTool({data.string(), "users"}), 0);
  Sqlite3Storage parent(data / "storage" / "web.s3db");

  std::atomic<bool> stop{false};
  std::atomic<int> reads{0};
  std::vector<std::string> failures;
  std::thread reader([&] {
    while (!stop) {
      auto users = parent.GetUsers();
      if (!users) failures.push_back(errorText(users.error()));
      if (auto count = parent.AuthEnabled(); !count) failures.push_back(errorText(count.error()));
      // Counted so that the test can show the reader really ran, as an empty failure list alone
      // would also fit a thread that never read.
      ++reads;
    }
  });
  for (int i = 0; i < 6; ++i) {
    const std::string name = "user" + std::to_string(i);
    ASSERT_EQ(runTool({data.string(), "add-user", name, "hash"}), 0) << name;
    EXPECT_TRUE(parent.HasUser(name)) << name;
    // Odd rounds delete their user again: user1, user3 and user5 go, while user0, user2 and user4
    // stay, hence the final count of 3.
    if (i % 2 == 1) {
      ASSERT_EQ(runTool({data.string(), "delete-user", name}), 0) << name;
      EXPECT_FALSE(parent.HasUser(name)) << name;
    }
  }
  stop = true;
  reader.join();
  // The message is evaluated only when the expectation fails, so front() is not called on an empty
  // vector.
  EXPECT_TRUE(failures.empty()) << failures.front();
  EXPECT_GT(reads.load(), 0);
  EXPECT_EQ(parent.GetUsersCount().value(), 3);
}

TEST_F(TwoProcesses, BothConstructAndOnlyTheFirstConstructionMigrates) {
  const auto data = root_ / "data";
  ASSERT_EQ(runTool({data.string(), "devices"}, root_ / "first.out"), 0);
  // The migration's log line reaches standard output, so the captured file tells whether a run
  // migrated.
  EXPECT_NE(Plix10::Services::Testing::readFileText(root_ / "first.out").find("Переносим БД с предыдущего поколения"),
            std::string::npos);

  // Two programs start together on the constructed file, beside a third
  // that works on it.
  std::atomic<bool> stop{false};
  std::vector<std::string> failures;
  Sqlite3Storage parent(data / "storage" / "web.s3db");
  std::thread reader([&] {
    while (!stop)
      if (auto devices = parent.GetDevices(true); !devices) failures.push_back(errorText(devices.error()));
  });
  // The async policy gives each child its own thread; a deferred call would wait for get() and run
  // the children one after the other.
  auto second = std::async(std::launch::async, [&] { return runTool({data.string(), "users"}, root_ / "second.out"); });
  auto third = std::async(std::launch::async, [&] {
    return runTool({data.string(), "queue", "KKT"}, root_ / "third.out");
  });
  const int secondStatus = second.get();
  const int thirdStatus = third.get();
  stop = true;
  reader.join();
  EXPECT_EQ(secondStatus, 0);
  EXPECT_EQ(thirdStatus, 1);  // no such device: the tool's own error, after a good start
  EXPECT_TRUE(failures.empty()) << failures.front();
  for (const char* output : {"second.out", "third.out"}) {
    const std::string shown = Plix10::Services::Testing::readFileText(root_ / output);
    EXPECT_EQ(shown.find("Переносим"), std::string::npos) << shown;
    // Finding the vacuum's line proves the start-up work ran and was logged, so the missing
    // migration line is not just an empty file.
    EXPECT_NE(shown.find("Оптимизация БД завершена"), std::string::npos) << shown;
  }
  EXPECT_EQ(Sql(data / "storage" / "web.s3db").value("select value from meta where key = 'version'"), "7");
}

}  // namespace
}  // namespace Korvel::Storage::Testing
