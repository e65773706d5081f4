#include "driver/logging/backend/logging_event.h"

#include <pthread.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <utility>
#include <vector>

#include "driver/utils/threading/thread_names.h"

namespace Plix10::LogBackend {

TimeStamp TimeStamp::now() {
  timeval tv{};
  gettimeofday(&tv, nullptr);
  return TimeStamp{static_cast<long>(tv.tv_sec), static_cast<long>(tv.tv_usec)};
}

const TimeStamp& TimeStamp::startStamp() {
  static const TimeStamp stamp = now();
  return stamp;
}

namespace {

// Fixes the start stamp when the library is loaded rather than at the first %r.
const TimeStamp& kLoadStamp = TimeStamp::startStamp();

// Every line carries the process id; asking the kernel for it on every line
// costs a system call, so it is kept, and forgotten in a forked child.
std::atomic<int> knownProcessId{0};

void forgetProcessId() { knownProcessId.store(0, std::memory_order_relaxed); }

int currentProcessId() {
  static const bool forkWatched = pthread_atfork(nullptr, nullptr, forgetProcessId) == 0;
  int pid = knownProcessId.load(std::memory_order_relaxed);
  if (pid == 0 || !forkWatched) {
    pid = static_cast<int>(getpid());
    knownProcessId.store(pid, std::memory_order_relaxed);
  }
  return pid;
}

// The ten digits change only with the process: kept beside the id they show.
std::string processId() {
  thread_local int shownId = 0;
  thread_local char shown[16];
  const int pid = currentProcessId();
  if (pid != shownId) {
    std::snprintf(shown, sizeof(shown), "%010d", pid);
    shownId = pid;
  }
  return shown;
}

thread_local std::vector<std::string> ndcStack;

}  // namespace

LoggingEvent::LoggingEvent(const std::string& categoryName, std::string message, int priority, const std::string& label)
    : categoryName(categoryName),
      message(std::move(message)),
      ndc(NDC::get()),
      priority(priority),
      threadName(Utils::Threading::currentThreadNameView(threadNameSpare)),
      timeStamp(TimeStamp::now()),
      pid(processId()),
      label(label) {
  (void)kLoadStamp;
}

std::string NDC::get() { return ndcStack.empty() ? std::string() : ndcStack.back(); }

void NDC::push(const std::string& message) {
  ndcStack.push_back(ndcStack.empty() ? message : ndcStack.back() + " " + message);
}

std::string NDC::pop() {
  if (ndcStack.empty()) return {};
  std::string top = ndcStack.back();
  ndcStack.pop_back();
  return top;
}

void NDC::clear() { ndcStack.clear(); }

}  // namespace Plix10::LogBackend
