// The values a driver setting may take and how each is shown, as one JSON
// text per mapping key ("BaudRate", "Model", "TimeZone", ...).
#pragma once

#include <functional>
#include <string>

#include <json/value.h>

#include "driver/params/properties.h"

namespace Plix10::FiscalPrinter {

// What the device object supplies. An empty function stands for a device
// that has none (null text).
struct SettingMappingDevice {
  // The settings-form document; the text stays the device's.
  std::function<const char*()> getGuiParameters;
  // The settings-pattern registers; a malloc'd text the caller frees.
  std::function<char*()> getGuiPatternQueries;
  // The LibraryPath of the device's settings, the filter of the USB list.
  std::wstring libraryPath;
};

// The JSON value of one key; an unknown key gives an empty array.
Json::Value settingMapping(const std::wstring& key, const SettingMappingDevice& device);

// Reads LIBPLIX_PARAM_MAPPING_KEY (the last one), appends
// LIBPLIX_PARAM_MAPPING_VALUE with the compact JSON text.
void getSettingMapping(const Utils::Properties& input, Utils::Properties& output, const SettingMappingDevice& device);

}  // namespace Plix10::FiscalPrinter
