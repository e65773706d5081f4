/*
 * Converts the host's wide text to UTF-8 for tinyxml2 and parses it into the caller's document;
 * empty text is refused like malformed text.
 */
#include "addin1c/component/xml_input.h"

#include <tinyxml2.h>

#include "addin1c/errors.h"
#include "addin1c/text_conversions.h"

namespace Quen::Component1C::FiscalPrinter {

void parseHostXml(tinyxml2::XMLDocument& document, const std::wstring& text) {
  std::string utf8 = Utils::wstrToUtf8(text);
  if (document.Parse(utf8.c_str(), utf8.size()) != tinyxml2::XML_SUCCESS)
    throw Errors::RegularErrorException(999, L"Ошибка разбора XML");
}

}  // namespace Quen::Component1C::FiscalPrinter
