// The text document method: 1C's text lines and barcodes printed as one
// non-fiscal document. The whole package is converted before the register
// hears of it, so a bad barcode prints none of the lines before it.
#include <cstring>

#include <tinyxml2.h>

#include "addin1c/component/method_steps.h"
#include "addin1c/component/plix1c.h"
#include "addin1c/device_settings.h"
#include "addin1c/errors.h"
#include "addin1c/string_utils.h"
#include "addin1c/value_conversions.h"

namespace Quen::Component1C::FiscalPrinter {

namespace {

[[noreturn]] void missingTag(const wchar_t* name) {
  throw Errors::RegularErrorException(LIBPLIX_ERROR_RECEIPT_PARSE_ERROR,
                                      std::wstring(L"Не найден тег \"") + name + L"\"");
}

}  // namespace

void Plix1C::printTextDocument(tVariant* params) {
  Device record = namedDevice(&params[0]);
  auto input = inputParameters(&params[1]);
  const auto* document = input->document().FirstChildElement("Document");
  if (!document) missingTag(L"Document");
  const auto* positions = document->FirstChildElement("Positions");
  if (!positions) missingTag(L"Positions");
  processNonFiscalDoc(record, positions);
}

void Plix1C::processNonFiscalDoc(const Device& device, const tinyxml2::XMLElement* positions) {
  if (!positions) missingTag(L"Positions");
  Json::Value task;
  task["type"] = "nonFiscal";
  task["printFooter"] = deviceSettingIsSet(device.settings, "PrintNonFiscalFooter");
  Json::Value items;
  for (const auto* child = positions->FirstChildElement(); child; child = child->NextSiblingElement()) {
    if (std::strcmp(child->Name(), "TextString") == 0) {
      items.append(formNonFiscalString(safeAttribute(child, "Text", "")));
    } else if (std::strcmp(child->Name(), "Barcode") == 0) {
      std::string value = Utils::decode64(safeAttribute(child, "ValueBase64", ""));
      items.append(formBarcode(device, safeAttribute(child, "Type", ""), value));
    }
  }
  setJsonValue(task, "items", items);
  runTask(lib(), device.handle, task);
}

}  // namespace Quen::Component1C::FiscalPrinter
