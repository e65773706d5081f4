// A 1C "Barcode" as the barcode item of the driver's tasks, sized and
// labelled by the device's settings.
#include <string>

#include "addin1c/component/plix1c.h"
#include "addin1c/device_settings.h"
#include "addin1c/errors.h"
#include "addin1c/value_conversions.h"

namespace Quen::Component1C::FiscalPrinter {

namespace {

struct BarcodeType {
  const char* oneCType;
  const char* driverType;
  const char* scaleSetting;
};

// Compared exactly, case included: 1C names its types in capitals, and a
// type the driver would guess at prints the wrong symbology.
const BarcodeType kBarcodeTypes[] = {
    {"EAN8", "EAN8", "Ean8BarcodeScale"},      {"EAN13", "EAN13", "Ean13BarcodeScale"},
    {"CODE39", "CODE39", "LineBarcodeScale"},  {"QR", "QR", "QRBarcodeScale"},
    {"EAN128", "GS1_128", "LineBarcodeScale"}, {"CODE128", "CODE128", "LineBarcodeScale"},
    {"ITF14", "ITF14", "LineBarcodeScale"},
};

const BarcodeType& barcodeType(const std::string& type) {
  for (const BarcodeType& row : kBarcodeTypes)
    if (type == row.oneCType) return row;
  throw Errors::RegularErrorException(LIBPLIX_ERROR_INVALID_BARCODE_PARAMS, L"Неверный тип штрихкода");
}

}  // namespace

Json::Value Plix1C::formBarcode(const Device& device, const std::string& type, const std::string& value) {
  const BarcodeType& row = barcodeType(type);
  Json::Value item;
  item["type"] = "barcode";
  item["barcodeType"] = row.driverType;
  setJsonValue(item, "barcode", value);
  item["scale"] = deviceSettingInt(device.settings, row.scaleSetting);
  item["printText"] = deviceSettingIsSet(device.settings, "PrintBarcodeText");
  return item;
}

}  // namespace Quen::Component1C::FiscalPrinter
