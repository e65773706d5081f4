// The simulator's program run as a process of its own, as the main job runs
// it: a pipe on its standard input (it serves until that closes), one on its
// standard output (the port it listens on), and its standard error, where
// it writes what the register printed, into a file.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

extern char** environ;

namespace P5Sim {

class ProgramProcess {
 public:
  ProgramProcess(const std::string& program, const std::string& errorFile) {
    int in[2];
    int out[2];
    if (pipe(in) != 0) return;
    if (pipe(out) != 0) {
      close(in[0]);
      close(in[1]);
      return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addclose(&actions, in[1]);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<char> path(program.begin(), program.end());
    path.push_back('\0');
    char zero[] = "0";
    char* argv[] = {path.data(), zero, nullptr};
    if (posix_spawn(&pid_, path.data(), &actions, nullptr, argv, environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    input_ = in[1];
    FILE* reply = fdopen(out[0], "r");
    if (reply == nullptr) {
      close(out[0]);
    } else {
      if (pid_ <= 0 || std::fscanf(reply, "%d", &port_) != 1) port_ = -1;
      std::fclose(reply);
    }
  }
  ~ProgramProcess() { finish(); }
  ProgramProcess(const ProgramProcess&) = delete;
  ProgramProcess& operator=(const ProgramProcess&) = delete;

  // The port it serves on 127.0.0.1; -1 when it did not start.
  int port() const { return port_; }

  // Closes its standard input and waits for it to end. Answers its exit
  // status, -1 when it never ran or did not exit by itself.
  int finish() {
    if (input_ >= 0) close(input_);
    input_ = -1;
    if (pid_ <= 0) return status_;
    int status = 0;
    if (waitpid(pid_, &status, 0) == pid_ && WIFEXITED(status)) status_ = WEXITSTATUS(status);
    pid_ = -1;
    return status_;
  }

 private:
  pid_t pid_ = -1;
  int input_ = -1;
  int port_ = -1;
  int status_ = -1;
};

}  // namespace P5Sim
