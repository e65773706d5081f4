// One program run as many child processes at once, each in a fresh folder
// of its own, and how each of them ended: for the programs' own exit paths,
// whose faults show only in some runs.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace Plix10::Services::Testing {

struct ChildRun {
  std::string program;
  // What follows the program's name on its command line.
  std::vector<std::string> arguments;
  // The child's whole environment ("NAME=value"), given its folder; the
  // sanitizers' options of the test are added to it.
  std::function<std::vector<std::string>(const std::filesystem::path& folder)> environment;
};

// A child that is still running at the deadline is killed and counts as the
// first; one that could not be started counts as the second.
inline constexpr int kStillRunning = -1;
inline constexpr int kNotStarted = -2;

// Starts count children of run together, each in root/N (its working folder,
// with its standard output and error in the files "stdout" and "stderr"),
// and waits for all of them until the deadline. Each child's end: its exit
// status, 128 + the signal that ended it, kStillRunning or kNotStarted.
std::vector<int> runChildrenTogether(const ChildRun& run, const std::filesystem::path& root, int count,
                                     std::chrono::seconds deadline);

}  // namespace Plix10::Services::Testing
