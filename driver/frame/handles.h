// The process-wide registry of driver handles. It makes and destroys the
// handle objects, finds the entry of a pointer a caller passes to a C
// function, and lists the ids, which the logger uses for per-handle copies.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "driver/utils/threading/mutex.h"

namespace Plix10 {

namespace FiscalPrinter {
class FiscalPrinterHandle;
}

// One registry entry. Not owning by itself: the registry deletes the object
// through clear().
class Handle {
 public:
  Handle() = default;
  Handle(const std::wstring& id, FiscalPrinter::FiscalPrinterHandle* handle) : id_(id), handle_(handle) {}

  std::wstring id() const { return id_; }
  FiscalPrinter::FiscalPrinterHandle* handle() const { return handle_; }
  bool isValid() const { return handle_ != nullptr; }
  bool operator==(const Handle& other) const { return id_ == other.id_ && handle_ == other.handle_; }
  void clear();  // deletes the handle object; the fields stay

 private:
  std::wstring id_;
  FiscalPrinter::FiscalPrinterHandle* handle_ = nullptr;
};

class Handles {
 public:
  Handles();
  virtual ~Handles();
  Handles(const Handles&) = delete;
  Handles& operator=(const Handles&) = delete;

  // Builds the handle under the registry mutex; a throwing constructor adds
  // nothing. The first handle starts the logger's configuration poll.
  FiscalPrinter::FiscalPrinterHandle* create(const wchar_t* id, bool ownLink);
  // A copy of the first entry of the pointer, or a not-valid entry.
  Handle findHandle(const void* handle) const;
  // Removes the entry, then deletes the handle with the mutex released; an
  // unknown pointer does nothing. The last handle stops the poll, and the last
  // handle with a log id releases that id's log copies.
  void destroy(const void* handle);
  bool isEmpty() const;
  size_t size() const;
  // Ids in creation order, duplicates and empty ids included. Never waits
  // for a handle under construction, so the logger may ask at any time.
  std::vector<std::wstring> getAllIds() const;

 private:
  void remove(const Handle& entry);  // caller holds the mutex
  void publishIds();                 // caller holds the mutex
  void syncLogPoll();

  std::vector<Handle> entries_;
  std::unique_ptr<Utils::Threading::Mutex> mutex_;
  mutable std::mutex idsMutex_;  // guards ids_ alone; held for copies only
  std::vector<std::wstring> ids_;
  std::mutex pollMutex_;
  bool pollRunning_ = false;
};

// The process-wide registry, made on first use and never deleted.
Handles& handles();

}  // namespace Plix10
