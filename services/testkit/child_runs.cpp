/*
 * Starts all the children first, then polls them in turn without blocking, so a slow one does not
 * delay noticing the others' ends. Two lists with the same index carry the state: the process id,
 * set to -1 once there is nothing left to wait for, and the result to return.
 */
#include "services/testkit/child_runs.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <thread>

#include "services/testkit/child_environment.h"

namespace Plix10::Services::Testing {
namespace {

// Exit status 3 stays 3, and an end by SIGKILL (9) becomes 137.
int endOf(int raw) { return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw); }

pid_t spawnIn(const ChildRun& run, const std::filesystem::path& folder) {
  std::vector<std::string> environment = run.environment ? run.environment(folder) : std::vector<std::string>{};
  appendSanitizerOptions(environment);
  std::vector<std::string> arguments = run.arguments;
  // By convention the first argument is the program's own name.
  arguments.insert(arguments.begin(), std::filesystem::path(run.program).filename().string());
  // Pointers are taken only once both lists are complete, as a later insertion could move the
  // texts.
  std::vector<char*> argv = nullTerminated(arguments);
  std::vector<char*> envp = nullTerminated(environment);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child performs these actions in the order they are added, so its working folder is set
  // before the files are opened.
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, (folder / "stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, (folder / "stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = -1;
  // posix_spawn returns an error number, and on failure the pid is unspecified, so it is set to -1
  // again.
  if (posix_spawn(&pid, run.program.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

}  // namespace

std::vector<int> runChildrenTogether(const ChildRun& run, const std::filesystem::path& root, int count,
                                     std::chrono::seconds deadline) {
  const auto until = std::chrono::steady_clock::now() + deadline;
  std::vector<pid_t> children(static_cast<size_t>(count), -1);
  // This value stays for a child whose start failed, as the loops below skip it.
  std::vector<int> ends(static_cast<size_t>(count), kNotStarted);
  for (int n = 0; n < count; ++n) {
    const auto folder = root / std::to_string(n);
    std::filesystem::create_directories(folder);
    children[static_cast<size_t>(n)] = spawnIn(run, folder);
  }
  for (bool waiting = true; waiting;) {
    waiting = false;
    for (size_t n = 0; n < children.size(); ++n) {
      // waitpid with -1 would collect any child of the test, not this one.
      if (children[n] <= 0) continue;
      int raw = 0;
      if (::waitpid(children[n], &raw, WNOHANG) == children[n]) {
        ends[n] = endOf(raw);
        children[n] = -1;
      } else {
        waiting = true;
      }
    }
    if (!waiting) break;
    // Checked after a full pass, so a child that ended during the last pause still gets its own
    // status.
    if (std::chrono::steady_clock::now() > until) {
      for (size_t n = 0; n < children.size(); ++n) {
        if (children[n] <= 0) continue;
        ::kill(children[n], SIGKILL);
        ::waitpid(children[n], nullptr, 0);
        ends[n] = kStillRunning;
      }
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return ends;
}

}  // namespace Plix10::Services::Testing
