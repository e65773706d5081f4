// The lines of a receipt's "Positions": fiscal positions, text lines and
// barcodes become task items in their order; anything else is skipped.
#include <cstring>

#include <tinyxml2.h>

#include "addin1c/component/plix1c.h"
#include "addin1c/numbers_as_text.h"
#include "addin1c/string_utils.h"
#include "addin1c/value_conversions.h"

namespace Quen::Component1C::FiscalPrinter {

// Adds to whatever the items already hold and does not clear them. The tag names are compared
// exactly, so one in another letter case is skipped without an error.
void Plix1C::appendPositionItems(const Device& device, Json::Value& items, const tinyxml2::XMLElement* positions) {
  for (const auto* e = positions->FirstChildElement(); e; e = e->NextSiblingElement()) {
    const char* name = e->Name();
    if (std::strcmp(name, "FiscalString") == 0) {
      // A missing attribute takes its default here: a line without "Quantity" counts as 1.0 and
      // one without "VATRate" as "none". The element itself is passed along as well.
      items.append(formFiscalString(device, safeAttribute(e, "Name", ""), safeAttribute(e, "Quantity", "1.0"),
                                    safeAttribute(e, "PriceWithDiscount", "0.0"),
                                    safeAttribute(e, "AmountWithDiscount", "0.0"),
                                    safeAttribute(e, "DiscountAmount", "0.0"), safeAttribute(e, "VATRate", "none"),
                                    safeAttribute(e, "VATAmount", "0.0"),
                                    Utils::toInteger<int>(safeAttribute(e, "Department", "0"), nullptr), e));
    } else if (std::strcmp(name, "TextString") == 0) {
      items.append(formNonFiscalString(safeAttribute(e, "Text", "")));
    } else if (std::strcmp(name, "Barcode") == 0) {
      // The barcode value arrives as Base64 and is decoded before the item is formed, so the
      // former gets the raw content.
      items.append(
          formBarcode(device, safeAttribute(e, "Type", ""), Utils::decode64(safeAttribute(e, "ValueBase64", ""))));
    }
  }
}

}  // namespace Quen::Component1C::FiscalPrinter
