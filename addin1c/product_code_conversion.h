// The product code of a position (the 1C "GoodCodeData" element) as the
// driver's position members. From format version 1.2 on it is the object
// "productCodes" with the decoded value; before that the code goes into the
// position itself, still in Base64, because the driver of those versions
// decodes it there.
#pragma once
#include <json/json.h>

namespace tinyxml2 {
class XMLElement;
}

namespace Quen::Component1C::FiscalPrinter {

// {member: value} of the first kind present, in this form's order; null
// without the element or when the value decodes to nothing. No kind
// present throws RegularErrorException 192.
Json::Value productCodeToJson(const tinyxml2::XMLElement* goodCodeData);
// Writes "markingCode" (replacing one already there) or, for a fur mark,
// "nomenclatureCode" into the position; the order of kinds differs from the
// object form. Nothing without the element; 192 when no kind is present,
// with the position unchanged.
void productCodeToJson(Json::Value& position, const tinyxml2::XMLElement* goodCodeData);

}  // namespace Quen::Component1C::FiscalPrinter
