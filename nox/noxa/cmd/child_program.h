// The built agent as a child process for tests and benchmarks: its
// folders under a root of the caller's, its platform and ports set through
// the environment, its output and log read back after it ends.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "services/testkit/child_environment.h"
#include "services/testkit/test_folder.h"

namespace Nox::Agent::Testing {

class ChildProgram {
 public:
  // program: the built noxa; root: where its folders and output go.
  ChildProgram(std::string program, const std::filesystem::path& root) : program_(std::move(program)), root_(root) {}
  ~ChildProgram() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  void set(const std::string& name, const std::string& value) { environment_.push_back(name + "=" + value); }
  bool start() {
    if (program_.empty()) return false;
    std::vector<std::string> environment = environment_;
    environment.push_back("ProgramData=" + (root_ / "ProgramData").string());
    environment.push_back("NOX_CRASH_DSN=");
    environment.push_back("PATH=/usr/bin:/bin");
    // Without the test's sanitizer options the child reports the races
    // inside gRPC, and the reports' own output clobbers the error number
    // gRPC reads back after a connect, so the child's calls fail as well.
    Plix10::Services::Testing::appendSanitizerOptions(environment);
    std::vector<char*> envp = Plix10::Services::Testing::nullTerminated(environment);
    std::string name = "noxa";
    char* argv[] = {name.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, root_.c_str());
    posix_spawn_file_actions_addopen(&actions, 1, (root_ / "stdout").c_str(), O_WRONLY | O_CREAT, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, (root_ / "stderr").c_str(), O_WRONLY | O_CREAT, 0600);
    const bool spawned = posix_spawn(&pid_, program_.c_str(), &actions, nullptr, argv, envp.data()) == 0;
    posix_spawn_file_actions_destroy(&actions);
    return spawned;
  }
  void signal(int number) { ::kill(pid_, number); }
  pid_t pid() const { return pid_; }
  // The exit status, or -1 when it did not end within the generous deadline.
  int wait() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int status = 0;
    while (::waitpid(pid_, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) return -1;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string log() const {
    return Plix10::Services::Testing::readFileText(root_ / "ProgramData/NOX/Agent/log/noxa.log");
  }

 private:
  std::string program_;
  std::filesystem::path root_;
  std::vector<std::string> environment_;
  pid_t pid_ = -1;
};

}  // namespace Nox::Agent::Testing
