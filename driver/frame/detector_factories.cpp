/*
 * Holds one detector factory per kind and one for remote connections behind a single mutex;
 * setting replaces the earlier factory, and getting returns a copy that callers use outside the
 * lock.
 */
#include "driver/frame/detector_factories.h"

#include <map>
#include <mutex>

namespace Plix10::FiscalPrinter {

namespace {

struct Factories {
  std::mutex mutex;
  std::map<DetectorKind, DetectorFactory> byKind;
  DetectorFactory remote;
};

// Built on first use, so binding from another file's static initializer works in any order.
Factories& factories() {
  static Factories instance;
  return instance;
}

}  // namespace

void setDetectorFactory(DetectorKind kind, DetectorFactory factory) {
  std::lock_guard lock(factories().mutex);
  factories().byKind[kind] = std::move(factory);
}

DetectorFactory detectorFactory(DetectorKind kind) {
  std::lock_guard lock(factories().mutex);
  auto found = factories().byKind.find(kind);
  // Looks up with find, as operator[] would add an empty entry.
  return found == factories().byKind.end() ? DetectorFactory() : found->second;
}

void setRemoteConnectionDetectorFactory(DetectorFactory factory) {
  std::lock_guard lock(factories().mutex);
  factories().remote = std::move(factory);
}

DetectorFactory remoteConnectionDetectorFactory() {
  std::lock_guard lock(factories().mutex);
  return factories().remote;
}

}  // namespace Plix10::FiscalPrinter
