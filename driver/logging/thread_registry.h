// Which handle is the calling thread working for? Threads are registered
// under a handle's log id for the length of a call; the logger reads it for
// every line to pick the handle's own log copies.
#pragma once

#include <string>

namespace Plix10::Utils::Log {

void registerCurrentThread(const std::wstring& logId);
void unregisterCurrentThread(const std::wstring& logId);
// Stays valid until the calling thread registers or unregisters an id.
const std::wstring& getCurrentThreadRegisteredId();

// Registers the calling thread under a log id for the life of the object;
// destroy it on the thread that made it.
class ScoppedThreadLinker {
 public:
  explicit ScoppedThreadLinker(const std::wstring& logId) : logId_(logId) { registerCurrentThread(logId_); }
  ~ScoppedThreadLinker() { unregisterCurrentThread(logId_); }
  ScoppedThreadLinker(const ScoppedThreadLinker&) = delete;
  ScoppedThreadLinker& operator=(const ScoppedThreadLinker&) = delete;

 private:
  std::wstring logId_;
};

}  // namespace Plix10::Utils::Log
