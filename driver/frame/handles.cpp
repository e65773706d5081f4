#include "driver/frame/handles.h"

#include <algorithm>

#include "driver/frame/fiscal_printer_handle.h"
#include "driver/logging/logger.h"

namespace Plix10 {

using Utils::Threading::Mutex;
using Utils::Threading::ScopedMutex;

void Handle::clear() { delete handle_; }

Handles::Handles() : mutex_(Mutex::create()) {}

Handles::~Handles() {
  for (Handle& entry : entries_) entry.clear();
}

FiscalPrinter::FiscalPrinterHandle* Handles::create(const wchar_t* id, bool ownLink) {
  FiscalPrinter::FiscalPrinterHandle* made = nullptr;
  {
    ScopedMutex lock(mutex_);
    auto handle = std::make_unique<FiscalPrinter::FiscalPrinterHandle>(ownLink);
    entries_.emplace_back(id == nullptr ? std::wstring() : std::wstring(id), handle.get());
    made = handle.release();
    publishIds();
  }
  // The copies may have been released by the destruction of the last other
  // handle with this id between the caller's set-up and the registration.
  if (id != nullptr && *id != L'\0') Logger::instance().initNamedObjectLogger(id);
  syncLogPoll();
  return made;
}

Handle Handles::findHandle(const void* handle) const {
  ScopedMutex lock(mutex_);
  for (const Handle& entry : entries_) {
    if (entry.handle() == handle && handle != nullptr) return entry;
  }
  return Handle();
}

void Handles::remove(const Handle& entry) {
  entries_.erase(std::remove(entries_.begin(), entries_.end(), entry), entries_.end());
}

void Handles::destroy(const void* handle) {
  Handle entry;
  {
    ScopedMutex lock(mutex_);
    entry = findHandle(handle);
    if (!entry.isValid()) return;
    remove(entry);
    publishIds();
  }
  // The handle's destructor waits for its assistant thread, which may be
  // inside a C call that needs the registry: never delete under the mutex.
  entry.clear();
  // Each log id holds open files; the last handle with the id lets them go.
  Logger::instance().releaseNamedObjectLogger(entry.id());
  syncLogPoll();
}

// The poll runs while the registry holds a handle. Checked under a mutex of
// its own, so that a create and a destroy racing on other threads cannot
// leave it stopped with handles registered, or running without any.
void Handles::syncLogPoll() {
  std::lock_guard lock(pollMutex_);
  bool wanted = !isEmpty();
  if (wanted == pollRunning_) return;
  if (wanted) {
    Logger::instance().start();
  } else {
    Logger::instance().stop();
  }
  pollRunning_ = wanted;
}

bool Handles::isEmpty() const {
  ScopedMutex lock(mutex_);
  return entries_.empty();
}

size_t Handles::size() const {
  ScopedMutex lock(mutex_);
  return entries_.size();
}

std::vector<std::wstring> Handles::getAllIds() const {
  std::lock_guard lock(idsMutex_);
  return ids_;
}

void Handles::publishIds() {
  std::vector<std::wstring> ids;
  ids.reserve(entries_.size());
  for (const Handle& entry : entries_) ids.push_back(entry.id());
  std::lock_guard lock(idsMutex_);
  ids_ = std::move(ids);
}

Handles& handles() {
  static Handles* registry = [] {
    auto* made = new Handles();
    Logger::instance().setHandleIdsProvider([made] { return made->getAllIds(); });
    return made;
  }();
  return *registry;
}

}  // namespace Plix10
