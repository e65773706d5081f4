// The basis of a correction receipt ("CorrectionData") as members of the
// driver's correction task.
#pragma once
#include <string>

#include <json/json.h>

namespace tinyxml2 {
class XMLElement;
}

namespace Quen::Component1C::FiscalPrinter {

// "correctionType", "correctionBaseDate", "correctionBaseNumber" and
// "correctionBaseName", each only when it has a value; a null element writes
// nothing.
void addCorrectionDataToJson(Json::Value& task, const tinyxml2::XMLElement* correctionData);

// The date part of "year-month-dayT..." as "YYYY.MM.DD". Fields that cannot
// be read are zeros; the empty text stays empty.
std::string correctionBaseDate(const std::string& text);

}  // namespace Quen::Component1C::FiscalPrinter
