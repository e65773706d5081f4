/*
 * Turns wide strings and JSON choice lists into the UTF-8 elements of the settings form. Page and
 * Group share one helper, while a parameter takes its attributes first and its choice list last.
 * Nothing is attached to the tree here except the list and its items, and malformed list elements
 * are reported by exceptions.
 */
#include "addin1c/component/settings_form_elements.h"

#include <stdexcept>

#include <tinyxml2.h>

#include "addin1c/text_conversions.h"

namespace Quen::Component1C::Utils {

std::string jsonText(const Json::Value& value) {
  // asString throws for arrays and objects: a list element that is not a
  // text ends the form, as a malformed list should.
  return value.isNull() ? std::string() : value.asString();
}

namespace {
tinyxml2::XMLElement* captioned(tinyxml2::XMLDocument* doc, const char* element, const std::wstring& caption) {
  auto* e = doc->NewElement(element);
  // SetAttribute copies the text, so the temporary UTF-8 string need only live until the call
  // returns.
  e->SetAttribute("Caption", wstrToUtf8(caption).c_str());
  return e;
}
}  // namespace

tinyxml2::XMLElement* createPage(tinyxml2::XMLDocument* doc, const std::wstring& caption) {
  return captioned(doc, "Page", caption);
}

tinyxml2::XMLElement* createGroup(tinyxml2::XMLDocument* doc, const std::wstring& caption) {
  return captioned(doc, "Group", caption);
}

tinyxml2::XMLElement* createParameter(tinyxml2::XMLDocument* doc, const std::wstring& name, const std::wstring& caption,
                                      const std::wstring& typeValue, const std::wstring& defaultValue,
                                      const Json::Value& choiceList) {
  auto* parameter = doc->NewElement("Parameter");
  parameter->SetAttribute("Name", wstrToUtf8(name).c_str());
  parameter->SetAttribute("Caption", wstrToUtf8(caption).c_str());
  parameter->SetAttribute("TypeValue", wstrToUtf8(typeValue).c_str());
  if (!defaultValue.empty()) parameter->SetAttribute("DefaultValue", wstrToUtf8(defaultValue).c_str());
  // True for null, an empty array and an empty object. A bare value such as "x" is not empty: it
  // passes and yields a ChoiceList without items.
  if (choiceList.empty()) return parameter;
  auto* list = doc->NewElement("ChoiceList");
  if (choiceList.isArray() || choiceList.isObject()) {
    for (const auto& element : choiceList) {
      if (!element.isObject()) throw std::runtime_error("элемент списка выбора не является объектом");
      auto* item = doc->NewElement("Item");
      // The element is const here, so a missing key reads as null and becomes an empty text. A
      // numeric key 0 becomes "0".
      item->SetAttribute("Value", jsonText(element["key"]).c_str());
      item->SetText(jsonText(element["description"]).c_str());
      list->InsertEndChild(item);
    }
  }
  parameter->InsertEndChild(list);
  return parameter;
}

}  // namespace Quen::Component1C::Utils
