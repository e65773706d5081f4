/*
 * Reads seven Android system properties and the library's build details, joins them into short
 * texts and writes them as five INFO lines under the caller's category. Values are collected first
 * and logged afterwards, and a property that cannot be read leaves an empty part instead of
 * stopping the output.
 */
#include "driver/logging/system_info_log.h"

#include <string>

#include "driver/logging/logger.h"
#include "driver/platform/system_info.h"
#include "driver/platform/utf8.h"

namespace Plix10::Utils::OSUtils {

void logSystemInfo(const char* category) {
  // The order is tied to the indexes of the named references below, so a new or moved entry needs
  // changes there and in both sevens.
  static const char* const kNames[] = {"ro.product.board",    "ro.product.cpu.abi", "ro.product.manufacturer",
                                       "ro.product.model",    "ro.product.device",  "ro.build.version.release",
                                       "ro.build.version.sdk"};
  std::string values[7];
  char buffer[Android::kPropertyBufferSize] = {};
  for (int i = 0; i < 7; ++i) {
    const int length = Android::readSystemProperty(kNames[i], buffer);
    // The buffer is reused, so a length of zero or less must leave the value empty, or it would
    // repeat the previous property.
    if (length > 0) values[i].assign(buffer, static_cast<size_t>(length));
  }
  const std::string& board = values[0];
  const std::string& abi = values[1];
  const std::string& manufacturer = values[2];
  const std::string& model = values[3];
  const std::string& device = values[4];
  const std::string& release = values[5];
  const std::string& sdk = values[6];

  const std::string processor = board + " / " + abi;
  std::string deviceText = manufacturer + " / " + model;
  // With A, B and c this gives "A / B (c)", and without a device just "A / B".
  if (!device.empty()) deviceText += " (" + device + ")";
  const std::string osText = release + " / sdk " + sdk;
  const BuildInfo build = getBuildInfo();

  Logger& logger = Logger::instance();
  logger.info(category, L"Информация о системе");
  // The wide temporary lives until the call ends, so its pointer stays valid while the line is
  // formatted.
  logger.info(category, L"Версия ОС: %ls", Utf8::toWide(osText).c_str());
  logger.info(category, L"Устройство: %ls", Utf8::toWide(deviceText).c_str());
  logger.info(category, L"Центральный процессор: %ls", Utf8::toWide(processor).c_str());
  logger.info(category, L"Сборка библиотеки: %ls; собрана с помощью %ls", Utf8::toWide(build.arch).c_str(),
              Utf8::toWide(build.compiler).c_str());
}

}  // namespace Plix10::Utils::OSUtils
