#include "driver/logging/thread_registry.h"

#include <map>

namespace Plix10::Utils::Log {

namespace {

// A thread only ever registers itself, so each thread keeps its own log ids
// (with how often each is registered): the logger asks for every line, and
// the answer needs no lock, no thread id and no search through other threads.
thread_local std::map<std::wstring, int> ownLogIds;

}  // namespace

void registerCurrentThread(const std::wstring& logId) { ++ownLogIds[logId]; }

void unregisterCurrentThread(const std::wstring& logId) {
  auto entry = ownLogIds.find(logId);
  if (entry == ownLogIds.end()) return;
  if (--entry->second == 0) ownLogIds.erase(entry);
}

const std::wstring& getCurrentThreadRegisteredId() {
  // Every line asks: a reference spares it a copy of the id.
  static const std::wstring kNone;
  // The smallest log id wins, as the order of the ids decides.
  return ownLogIds.empty() ? kNone : ownLogIds.begin()->first;
}

}  // namespace Plix10::Utils::Log
