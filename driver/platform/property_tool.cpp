/*
 * Runs the property tool as a child process and collects its standard output through a pipe. The
 * order is fixed: spawn, close our write end, read to the end, then reap the child.
 */
#include "driver/platform/property_tool.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

extern char** environ;

namespace Plix10::Utils {

bool isValidPropertyName(const std::string& name) {
  if (name.empty()) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
           c == '-';
  });
}

std::optional<std::string> runPropertyTool(const std::string& toolPath, const std::string& name) {
  if (!isValidPropertyName(name)) return std::nullopt;
  int pipeEnds[2];
  // Close-on-exec keeps the pipe's own descriptors out of the child; the copy that dup2 makes as
  // standard output does not inherit the flag.
  if (pipe2(pipeEnds, O_CLOEXEC) != 0) return std::nullopt;

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
  // argv takes pointers to non-const characters, so the texts are copied into local strings.
  std::string tool = toolPath;
  std::string argument = name;
  char* argv[] = {tool.data(), argument.data(), nullptr};
  pid_t child = 0;
  const int spawned = posix_spawn(&child, tool.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  // Must come before reading: while this process holds a write end, read would never report the
  // end of the output.
  close(pipeEnds[1]);
  if (spawned != 0) {
    close(pipeEnds[0]);
    return std::nullopt;
  }

  std::string value;
  char piece[127];
  for (;;) {
    const ssize_t count = read(pipeEnds[0], piece, sizeof(piece));
    if (count > 0) {
      value.append(piece, static_cast<size_t>(count));
    } else if (count < 0 && errno == EINTR) {
      continue;
    } else {
      break;
    }
  }
  close(pipeEnds[0]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  // A tool that could not be executed at all ends with 127 and printed nothing.
  if (WIFEXITED(status) && WEXITSTATUS(status) == 127 && value.empty()) return std::nullopt;
  // Other exit statuses do not matter here: what the tool printed is returned, even if empty.
  return value;
}

}  // namespace Plix10::Utils
