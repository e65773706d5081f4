/*
 * Turns three text settings into a deployment that is either complete or absent, so that the
 * collector needs no checks of its own. The settings are read afresh at each call, while the idle
 * notice is held back by a flag that lasts as long as the process.
 */
#include "driver/background/monitoring_deployment.h"

#include <atomic>

#include "driver/frame/global_settings.h"
#include "driver/logging/logger.h"
#include "driver/utils/encodings.h"

namespace Plix10::Monitoring {

namespace {

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void sayIdleOnce() {
  static std::atomic<bool> said{false};
  // The exchange sets the flag and reads its old value in one step, so of several threads arriving
  // together just one writes the message.
  if (said.exchange(true)) return;
  Logger::instance().info(
      "Monitoring",
      L"Мониторинг не настроен (monitoring.host, monitoring.publicKey, monitoring.deviceName в %ls):"
      L" отчёты не отправляются",
      Utils::Encodings::utf8_to_wstr(GlobalSettings::filePath()).c_str());
}

}  // namespace

bool parsePublicKey(const std::string& hex, std::array<unsigned char, 32>& key) {
  // The length check also keeps the indexes 2 * i and 2 * i + 1 below inside the string.
  if (hex.size() != key.size() * 2) return false;
  for (size_t i = 0; i < key.size(); ++i) {
    const int high = hexDigit(hex[2 * i]);
    const int low = hexDigit(hex[2 * i + 1]);
    // A bad digit stops the loop halfway, so after false the key may be partly overwritten and
    // must not be used.
    if (high < 0 || low < 0) return false;
    // For example "af" gives 10 * 16 + 15 = 175.
    key[i] = static_cast<unsigned char>(high * 16 + low);
  }
  return true;
}

std::optional<MonitoringDeployment> readDeployment() {
  MonitoringDeployment deployment;
  deployment.host = GlobalSettings::value("monitoring.host");
  deployment.deviceName = GlobalSettings::value("monitoring.deviceName");
  const bool keyRead = parsePublicKey(GlobalSettings::value("monitoring.publicKey"), deployment.publicKey);
  if (deployment.host.empty() || deployment.deviceName.empty() || !keyRead) {
    sayIdleOnce();
    return std::nullopt;
  }
  return deployment;
}

}  // namespace Plix10::Monitoring
