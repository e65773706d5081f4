/*
 * Runs a program with posix_spawn and collects its output until both streams close or the context
 * ends. The child reads from /dev/null and writes to two pipes, whose read ends the parent polls.
 * A third pipe lets the context's end interrupt that poll, after which the child is killed. A
 * started child is waited for before run returns, so it does not stay behind as a zombie.
 */
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "services/platform/command_runner.h"
#include "services/platform/time_source.h"

extern char** environ;

namespace Plix10::Services {
namespace {

class Pipe {
 public:
  // Close-on-exec keeps these descriptors out of other programs started meanwhile, which could
  // otherwise hold a write end open and delay end of file. The copies dup2 makes as 1 and 2 stay
  // open across the exec.
  Pipe() { ok_ = pipe2(fds_.data(), O_CLOEXEC) == 0; }
  ~Pipe() {
    closeRead();
    closeWrite();
  }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;
  bool ok() const { return ok_; }
  int read() const { return fds_[0]; }
  int write() const { return fds_[1]; }
  void closeRead() { closeEnd(0); }
  void closeWrite() { closeEnd(1); }

 private:
  void closeEnd(int end) {
    if (fds_[end] >= 0) ::close(fds_[end]);
    fds_[end] = -1;
  }
  std::array<int, 2> fds_{-1, -1};
  bool ok_ = false;
};

class SpawnActions {
 public:
  SpawnActions() { posix_spawn_file_actions_init(&actions_); }
  ~SpawnActions() { posix_spawn_file_actions_destroy(&actions_); }
  SpawnActions(const SpawnActions&) = delete;
  SpawnActions& operator=(const SpawnActions&) = delete;
  posix_spawn_file_actions_t* get() { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
};

int statusOf(int waitStatus) {
  if (WIFEXITED(waitStatus)) return WEXITSTATUS(waitStatus);
  // A child ended by SIGKILL (9) gives 137.
  if (WIFSIGNALED(waitStatus)) return 128 + WTERMSIG(waitStatus);
  return -1;
}

class PosixCommandRunner : public CommandRunner {
 public:
  Result<CommandOutcome> run(const Context& context, const Command& command) override {
    const std::string program = command.program.string();
    if (!command.program.is_absolute()) return newError("exec: " + program + ": not an absolute path");
    if (context.done()) return context.err();
    // wake must be declared before the subscription below: the subscription is then destroyed
    // first and waits for a running action, so the action never writes to a closed pipe.
    Pipe out, err, wake;
    if (!out.ok() || !err.ok() || !wake.ok()) return newError(std::string("pipe: ") + std::strerror(errno));

    SpawnActions actions;
    posix_spawn_file_actions_addopen(actions.get(), 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(actions.get(), out.write(), 1);
    posix_spawn_file_actions_adddup2(actions.get(), err.write(), 2);
    if (!command.workingFolder.empty())
      posix_spawn_file_actions_addchdir_np(actions.get(), command.workingFolder.c_str());

    std::vector<std::string> argumentTexts{program};
    argumentTexts.insert(argumentTexts.end(), command.arguments.begin(), command.arguments.end());
    std::vector<char*> argv;
    // These pointers lead into argumentTexts, which must stay unchanged until the spawn; argv[0]
    // is the program path.
    for (auto& argument : argumentTexts) argv.push_back(argument.data());
    argv.push_back(nullptr);

    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), actions.get(), nullptr, argv.data(), environ);
    if (spawned != 0) return newError("fork/exec " + program + ": " + std::strerror(spawned));
    // While the parent held a write end, the reads below would never see end of file.
    out.closeWrite();
    err.closeWrite();

    // The context's end wakes the poll below through this pipe.
    auto subscription = context.onDone([&wake] {
      // One byte is enough and is never read back, since the loop stops once it sees the ended
      // context.
      const char byte = 1;
      [[maybe_unused]] auto written = ::write(wake.write(), &byte, 1);
    });

    CommandOutcome outcome;
    bool outOpen = true, errOpen = true, ended = false;
    while ((outOpen || errOpen) && !ended) {
      std::array<pollfd, 3> fds{{{out.read(), POLLIN, 0}, {err.read(), POLLIN, 0}, {wake.read(), POLLIN, 0}}};
      // poll skips negative descriptors, so a finished stream no longer wakes it.
      if (!outOpen) fds[0].fd = -1;
      if (!errOpen) fds[1].fd = -1;
      int timeout = -1;
      if (const auto deadline = context.deadline()) {
        const auto left = *deadline - context.timeSource()->now();
        // The cast drops fractions, so one is added: with 0.4 ms left the timeout is 1, where 0
        // would make the loop spin.
        timeout = static_cast<int>(
            std::max<int64_t>(0, std::chrono::duration_cast<std::chrono::milliseconds>(left).count() + 1));
      }
      const int ready = ::poll(fds.data(), fds.size(), timeout);
      if (ready < 0 && errno != EINTR) break;
      if (context.done()) {
        ended = true;
        break;
      }
      for (int i = 0; i < 2; ++i) {
        // A pipe whose writers are gone may report POLLHUP alone; the read then returns 0, which
        // marks the stream closed.
        if (fds[static_cast<size_t>(i)].fd < 0 || !(fds[static_cast<size_t>(i)].revents & (POLLIN | POLLHUP | POLLERR)))
          continue;
        char buffer[4096];
        const ssize_t got = ::read(fds[static_cast<size_t>(i)].fd, buffer, sizeof buffer);
        if (got > 0)
          (i == 0 ? outcome.standardOutput : outcome.standardError).append(buffer, static_cast<size_t>(got));
        else if (got == 0 || errno != EINTR)
          (i == 0 ? outOpen : errOpen) = false;
      }
    }
    // The child has not been waited for yet, so pid still refers to it.
    if (ended) ::kill(pid, SIGKILL);
    int waitStatus = 0;
    while (::waitpid(pid, &waitStatus, 0) < 0 && errno == EINTR) {
    }
    if (ended) return context.err();
    outcome.exitStatus = statusOf(waitStatus);
    return outcome;
  }
};

}  // namespace

std::shared_ptr<CommandRunner> systemCommandRunner() {
  static const std::shared_ptr<CommandRunner> runner = std::make_shared<PosixCommandRunner>();
  return runner;
}

}  // namespace Plix10::Services
