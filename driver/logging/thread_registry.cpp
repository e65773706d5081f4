#include "driver/logging/thread_registry.h"

#include <algorithm>
#include <list>
#include <map>
#include <memory>

#include "driver/platform/os_utils.h"
#include "driver/utils/threading/mutex.h"

namespace Plix10::Utils::Log {

namespace {

struct Registry {
  std::map<std::wstring, std::list<long>> threads;
  std::unique_ptr<Threading::Mutex> mutex{Threading::Mutex::create()};
};

Registry& registry() {
  static Registry* instance = new Registry();  // outlives every worker thread
  return *instance;
}

}  // namespace

void registerCurrentThread(const std::wstring& logId) {
  Registry& reg = registry();
  Threading::ScopedMutex guard(reg.mutex);
  reg.threads[logId].push_back(OSUtils::getCurrentTID());
}

void unregisterCurrentThread(const std::wstring& logId) {
  Registry& reg = registry();
  Threading::ScopedMutex guard(reg.mutex);
  auto entry = reg.threads.find(logId);
  if (entry == reg.threads.end()) return;
  auto& tids = entry->second;
  auto it = std::find(tids.begin(), tids.end(), OSUtils::getCurrentTID());
  if (it != tids.end()) tids.erase(it);
}

std::wstring getCurrentThreadRegisteredId() {
  Registry& reg = registry();
  Threading::ScopedMutex guard(reg.mutex);
  const long tid = OSUtils::getCurrentTID();
  for (const auto& [logId, tids] : reg.threads) {
    if (std::find(tids.begin(), tids.end(), tid) != tids.end()) return logId;
  }
  return {};
}

}  // namespace Plix10::Utils::Log
