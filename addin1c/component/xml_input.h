// XML that the host hands over: connection parameters, application settings.
#pragma once
#include <string>

namespace tinyxml2 {
class XMLDocument;
}

namespace Quen::Component1C::FiscalPrinter {

// Throws RegularErrorException 999 "Ошибка разбора XML" for text that is not XML.
void parseHostXml(tinyxml2::XMLDocument& document, const std::wstring& text);

}  // namespace Quen::Component1C::FiscalPrinter
