// The device's part of the monitoring report: how the driver's features are
// used and the values of the settings the report watches. A value that
// cannot be read is left out; the report goes on without it.
#include "driver/capi/libplix10.h"
#include "driver/logging/logger.h"
#include "driver/params/json_cache.h"
#include "driver/protocol5/link/quen50_fiscal_printer.h"

namespace Plix10::FiscalPrinter::Quen {
namespace {

// Fills one record from three sources in turn: the driver's current settings, its JSON cache file,
// then the device, asked for one setting number after another. A single try covers the cache
// block, while the device loop has a try inside it, so a Utils::Exception on one number costs that
// entry and the loop moves on.
constexpr int kWatchedSettings[] = {4,   16,  46,  56,  57,  58,  62,  299, 350, 372, 378, 379,
                                    383, 385, 386, 387, 184, 185, 186, 187, 188, 189, 190, 191,
                                    192, 193, 244, 245, 246, 247, 248, 253, 254, 255, 256, 257};

bool cacheFlag(const std::wstring& file, const char* key) {
  const Json::Value value = Utils::getCacheField(file, key);
  // A boolean is taken as it stands and a number is true when it is not zero, so true and 1 agree;
  // other JSON types, null included, give false.
  return value.isBool() ? value.asBool() : (value.isNumeric() && value.asDouble() != 0);
}

}  // namespace

Monitoring::MonitoringDeviceSettings Quen50FiscalPrinter::getMonitoringDeviceSettings() {
  Monitoring::MonitoringDeviceSettings record;
  const Settings driver = settings();
  // One setting becomes two flags; in a mode that is neither of these, both are false.
  record.mergeAll = driver.MergeReceiptItems == LIBPLIX_MERGE_RECEIPT_ALL;
  record.mergeMarks = driver.MergeReceiptItems == LIBPLIX_MERGE_RECEIPT_MARK_ONLY;
  record.autoMeasurementUnit = driver.AutoMeasurementUnit;
  record.autoTimeSync = driver.AutoTimeSync;

  Logger& log = Logger::instance();
  try {
    const std::wstring file = driverSettings_.cacheFileName();
    if (!file.empty()) {
      const Json::Value count = Utils::getCacheField(file, "electronicReceiptsCount");
      if (count.isIntegral()) record.electronically = count.asInt();
      record.nonFiscal = cacheFlag(file, "nonFiscalModeIsUsed");
      record.receiptSize = cacheFlag(file, "receiptSizeIsUsed");
    }
  } catch (const Utils::Exception& error) {
    log.warn(TAG, L"MON: Не удалось считать данные из кеша: [%d] %ls", error.code(), error.description().c_str());
  }

  for (int number : kWatchedSettings) {
    try {
      Utils::Properties value = doReadSettingHigh(number);
      const Utils::Property* found = value.get(LIBPLIX_PARAM_SETTING_VALUE);
      // A reply without the value property adds no key, so a number absent from deviceSettings is
      // one that gave no value, not an empty one.
      if (found) record.deviceSettings[number] = found->asString();
      value.reset();
    } catch (const Utils::Exception& error) {
      log.warn(TAG, L"MON: Не удалось считать настройку %d: [%d] %ls", number, error.code(),
               error.description().c_str());
    }
  }
  return record;
}

}  // namespace Plix10::FiscalPrinter::Quen
