// The built "updater" run as a child process for the tests, with every
// folder it touches under the test's folder.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "services/testkit/child_environment.h"

namespace Trevo::Updater::Testing {

namespace fs = std::filesystem;

// The limit for both eventually and Program::wait. It is reached only when something hangs, since
// both return as soon as they can.
constexpr auto kBound = std::chrono::seconds(60);

// An unset variable gives an empty path, which a test can check before it starts anything.
inline fs::path updaterProgram() {
  const char* path = std::getenv("UPDATER_PROGRAM");
  return path ? fs::path(path) : fs::path();
}

// Waits, polling, until the condition holds or the generous bound passes.
template <class Condition>
bool eventually(Condition condition) {
  const auto until = std::chrono::steady_clock::now() + kBound;
  // The condition is tried before the clock is looked at, so it is checked at least once.
  while (!condition()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// Owns one child process from its start to the collection of its exit status.
class Program {
 public:
  Program(const fs::path& folder, std::vector<std::string> arguments, std::vector<std::string> extra = {})
      : folder_(folder) {
    // This is the child's whole environment; nothing is inherited from the test run. The empty
    // crash address turns reports off.
    std::vector<std::string> environment = {"ProgramData=" + (folder / "programdata").string(),
                                            "TREVO_INSTALL_DIR=" + (folder / "install").string(),
                                            "TREVO_CRASH_DSN=", "TZ=Europe/Moscow", "PATH=/usr/bin:/bin"};
    environment.insert(environment.end(), extra.begin(), extra.end());
    Plix10::Services::Testing::appendSanitizerOptions(environment);
    // The program's path becomes argv[0]. It is inserted before the pointer list is built, because
    // inserting later would move the strings.
    arguments.insert(arguments.begin(), updaterProgram().string());
    std::vector<char*> argv = Plix10::Services::Testing::nullTerminated(arguments);
    std::vector<char*> envp = Plix10::Services::Testing::nullTerminated(environment);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const auto errors = (folder / "stderr.txt").string();
    // Appending keeps the error output of earlier children started in the same folder.
    posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    // A failed start is kept as -1, which started() reports as false.
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Program() {
    // A child whose status was already collected is not signalled, as its process number may by
    // then belong to another process.
    if (pid_ > 0 && !status_) {
      ::kill(pid_, SIGKILL);
      // Collects the killed child, so that it does not stay behind as a zombie.
      wait();
    }
  }
  // The exit status, or 128 + the signal's number.
  std::optional<int> wait() {
    // The system hands out an exit status only once, so later calls answer from the stored one.
    if (status_) return status_;
    const auto until = std::chrono::steady_clock::now() + kBound;
    while (std::chrono::steady_clock::now() < until) {
      int raw = 0;
      if (::waitpid(pid_, &raw, WNOHANG) == pid_) {
        // An exit with 1 gives 1, and an end by SIGKILL, signal 9, gives 137.
        status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
        return status_;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // No value means that the child was not seen to end within the limit.
    return std::nullopt;
  }
  void signal(int number) { ::kill(pid_, number); }
  bool started() const { return pid_ > 0; }

 private:
  fs::path folder_;
  pid_t pid_ = -1;
  std::optional<int> status_;
};

}  // namespace Trevo::Updater::Testing
