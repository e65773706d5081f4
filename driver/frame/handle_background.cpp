/*
 * Keeps both factories in one static behind a mutex and reads the switches from the environment on
 * every call. Binding replaces the two factories together under one lock; the getters return
 * copies, so a caller runs a factory after the lock is released.
 */
#include "driver/frame/handle_background.h"

#include <cwchar>
#include <cwctype>
#include <mutex>

#include "driver/platform/os_utils.h"

namespace Plix10::FiscalPrinter {

namespace {

struct Services {
  std::mutex mutex;
  AssistantLinkFactory assistant;
  MonitoringRoutineFactory monitoring;
};

Services& services() {
  static Services instance;
  return instance;
}

// Leading blanks allowed, then an optional sign and digits up to the end.
int wholeDecimal(const std::wstring& text) {
  size_t i = 0;
  while (i < text.size() && std::iswspace(text[i])) ++i;
  size_t start = i;
  if (i < text.size() && (text[i] == L'-' || text[i] == L'+')) ++i;
  size_t digits = i;
  while (i < text.size() && text[i] >= L'0' && text[i] <= L'9') ++i;
  // At most nine digits keep the value inside a 32-bit int, and leading zeros count towards the
  // nine. " +3" gives 3, while "3 ", "+" and "1234567890" give 0.
  if (i == digits || i != text.size() || i - digits > 9) return 0;
  // Parsing starts at the sign, so "-2" keeps its minus.
  return static_cast<int>(std::wcstol(text.c_str() + start, nullptr, 10));
}

}  // namespace

void setHandleBackgroundServices(AssistantLinkFactory assistant, MonitoringRoutineFactory monitoring) {
  std::lock_guard lock(services().mutex);
  services().assistant = std::move(assistant);
  services().monitoring = std::move(monitoring);
}

AssistantLinkFactory assistantLinkFactory() {
  std::lock_guard lock(services().mutex);
  return services().assistant;
}

MonitoringRoutineFactory monitoringRoutineFactory() {
  std::lock_guard lock(services().mutex);
  return services().monitoring;
}

int backgroundSwitches() { return wholeDecimal(Utils::OSUtils::getEnv(L"VKD10_AO_CONFIG")); }

}  // namespace Plix10::FiscalPrinter
