/*
 * Tells whether the program runs on a given terminal by looking up the device's property value in
 * a replaceable table of names. The table is a static behind a mutex; readers take a copy, so the
 * search itself runs without the lock.
 */
#include "driver/frame/host_terminals.h"

#include <algorithm>
#include <mutex>

#include "driver/platform/host_platform.h"

namespace Plix10::FiscalPrinter {

namespace {

// Four, two, two, one, one and two names.
HostTerminalNames builtInNames() {
  // The rows must keep the order of HostTerminal, because isHostTerminal uses the enum value as
  // the index.
  return {{
      {"kavro_a1", "kavro_a2", "kavro_a3", "kavro_a4"},
      {"kavro_b1", "kavro_b2"},
      {"kavro_c1", "kavro_c2"},
      {"kavro_d1"},
      {"host_e1"},
      {"host_f1", "host_f2"},
  }};
}

std::mutex& namesMutex() {
  static std::mutex mutex;
  return mutex;
}

// Hands out a reference, so the caller must hold namesMutex for as long as it uses it.
HostTerminalNames& names() {
  static HostTerminalNames current = builtInNames();
  return current;
}

// The property tool ends its answer with a line feed.
std::string productDevice() {
  std::string device = Utils::hostPlatform()->systemProperty("ro.product.device").value_or("");
  device.erase(std::remove(device.begin(), device.end(), '\n'), device.end());
  return device;
}

}  // namespace

HostTerminalNames hostTerminalNames() {
  std::lock_guard<std::mutex> lock(namesMutex());
  return names();
}

void setHostTerminalNames(const HostTerminalNames& newNames) {
  std::lock_guard<std::mutex> lock(namesMutex());
  names() = newNames;
}

void resetHostTerminalNames() { setHostTerminalNames(builtInNames()); }

bool isHostTerminal(HostTerminal terminal) {
  std::string device = productDevice();
  // A missing property arrives here as an empty text and matches nothing, even if a configured
  // list holds an empty name.
  if (device.empty()) return false;
  const auto candidates = hostTerminalNames()[static_cast<size_t>(terminal)];
  return std::find(candidates.begin(), candidates.end(), device) != candidates.end();
}

}  // namespace Plix10::FiscalPrinter
