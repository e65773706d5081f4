#include "driver/utils/threading/thread_names.h"

#include <atomic>
#include <exception>
#include <map>
#include <memory>

#include "driver/platform/os_utils.h"
#include "driver/utils/string_utils.h"
#include "driver/utils/text_align.h"
#include "driver/utils/threading/mutex.h"

namespace Plix10::Utils::Threading {

namespace {

struct NameRegistry {
  std::map<long, std::string> names;
  std::unique_ptr<RWLock> lock{RWLock::create()};
};

NameRegistry& registry() {
  static NameRegistry* instance = new NameRegistry();  // lives until exit, used by late threads
  return *instance;
}

// Every log line asks for its thread's name; a thread keeps the text it made
// until some thread's name changes.
std::atomic<unsigned> namesGeneration{0};

// Right-aligned in a field of seven, cut to seven.
std::string nameField(const std::string& name) { return StringUtils::align(name, 7, LIBPLIX_ALIGNMENT_RIGHT, ' '); }

}  // namespace

std::string threadNameText(const std::string& name, long tid) {
  // At least eight digits; a 64-bit id keeps all of its digits so that two
  // threads never print the same id.
  return StringUtils::format("%s:%08lX", nameField(name.empty() ? "T" : name).c_str(), static_cast<unsigned long>(tid));
}

void setCurrentThreadName(const std::string& name) {
  NameRegistry& reg = registry();
  ScopedWLock guard(reg.lock);
  for (const auto& [tid, held] : reg.names) {
    if (held == name) throw std::exception();
  }
  reg.names[OSUtils::getCurrentTID()] = name;
  namesGeneration.fetch_add(1, std::memory_order_release);
}

std::string currentThreadName() {
  std::string spare;
  return std::string(currentThreadNameView(spare));
}

std::string_view currentThreadNameView(std::string& spare) {
  // Plain storage: a log line written while the thread ends still finds it.
  thread_local bool cachedValid = false;
  thread_local unsigned cachedGeneration = 0;
  thread_local char cached[40];
  thread_local size_t cachedLength = 0;
  // Read before the registry: a change after this read makes the next call
  // look again.
  const unsigned generation = namesGeneration.load(std::memory_order_acquire);
  if (cachedValid && generation == cachedGeneration) return std::string_view(cached, cachedLength);
  NameRegistry& reg = registry();
  long tid = OSUtils::getCurrentTID();
  std::string name;
  {
    ScopedRLock guard(reg.lock);
    auto it = reg.names.find(tid);
    if (it != reg.names.end()) name = it->second;
  }
  spare = threadNameText(name, tid);
  if (spare.size() > sizeof cached) return spare;
  spare.copy(cached, spare.size());
  cachedLength = spare.size();
  cachedGeneration = generation;
  cachedValid = true;
  return std::string_view(cached, cachedLength);
}

void unregisterCurrentThreadName() {
  NameRegistry& reg = registry();
  ScopedWLock guard(reg.lock);
  reg.names.erase(OSUtils::getCurrentTID());
  namesGeneration.fetch_add(1, std::memory_order_release);
}

}  // namespace Plix10::Utils::Threading
