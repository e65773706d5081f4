/*
 * Turns the "ver" member of the firmware's description into a number, checking its type and range
 * before converting, so that malformed input ends as 0.
 */
#include "driver/protocol5/settings/firmware_generation.h"

#include <cmath>
#include <string>

#include "driver/logging/logger.h"
#include "driver/utils/encodings.h"

namespace Plix10::FiscalPrinter::Quen {
namespace {
constexpr const char* kFirmwareGenerationLogTag = "FiscalPrinter";

// Only a whole number in the unsigned range names a generation; the JSON
// library's own conversion would throw on anything else.
bool isGeneration(const Json::Value& ver) {
  if (ver.isUInt()) return true;
  if (!ver.isDouble()) return false;
  const double value = ver.asDouble();
  // The range check must hold before the caller's cast, since converting an out-of-range double to
  // uint32_t is undefined. 3.0 passes; 1.5 fails because its floor is 1.
  return value >= 0 && value <= 4294967295.0 && std::floor(value) == value;
}
}  // namespace

uint32_t firmwareGenerationOf(const Json::Value& config) {
  // The object test comes first because isMember may be asked only of an object or null.
  if (!config.isObject() || !config.isMember("ver")) return 0;
  const Json::Value& ver = config["ver"];
  if (!isGeneration(ver)) {
    Logger& log = Logger::instance();
    // Skips building the text when warnings are off.
    if (log.isEnabled(kFirmwareGenerationLogTag, Logger::Warn)) {
      const std::wstring shown = Utils::Encodings::utf8_to_wstr(ver.toStyledString());
      log.warn(kFirmwareGenerationLogTag, L"Некорректное поколение прошивки (%ls), считаем его равным 0",
               shown.c_str());
    }
    return 0;
  }
  const uint32_t generation = ver.isUInt() ? ver.asUInt() : static_cast<uint32_t>(ver.asDouble());
  Logger::instance().info(kFirmwareGenerationLogTag, L"Поколение прошивки: %d", static_cast<int>(generation));
  return generation;
}

}  // namespace Plix10::FiscalPrinter::Quen
