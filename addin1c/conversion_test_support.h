// What the converters' tests share: expected JSON written as text, and an
// XML snippet whose first element is handed to a converter.
#pragma once
#include <sstream>
#include <string>

#include <json/json.h>
#include <tinyxml2.h>

namespace Quen::Component1C::FiscalPrinter::Testing {

inline Json::Value parsed(const std::string& text) {
  Json::Value value;
  Json::CharReaderBuilder builder;
  std::string errors;
  std::istringstream in(text);
  Json::parseFromStream(builder, in, &value, &errors);
  return value;
}

// The first element of the snippet, or none for an empty snippet.
struct Snippet {
  explicit Snippet(const std::string& xml) { document.Parse(xml.c_str()); }
  const tinyxml2::XMLElement* element() const { return document.FirstChildElement(); }
  tinyxml2::XMLDocument document;
};

}  // namespace Quen::Component1C::FiscalPrinter::Testing
