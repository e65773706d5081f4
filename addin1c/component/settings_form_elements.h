// Builders of the settings form's elements. Each makes an element owned by
// the document and leaves attaching it to the caller.
#pragma once
#include <string>

#include <json/json.h>

namespace tinyxml2 {
class XMLDocument;
class XMLElement;
}  // namespace tinyxml2

namespace Quen::Component1C::Utils {

// A JSON value as the form shows it: strings as they are, integers in
// decimal, booleans as "true"/"false", null as empty. Arrays and objects
// throw, for they have no text.
std::string jsonText(const Json::Value& value);

tinyxml2::XMLElement* createPage(tinyxml2::XMLDocument* doc, const std::wstring& caption);
tinyxml2::XMLElement* createGroup(tinyxml2::XMLDocument* doc, const std::wstring& caption);
// DefaultValue only when the default is not empty; ChoiceList only when the
// list is not empty, one Item per element with its key and description.
tinyxml2::XMLElement* createParameter(tinyxml2::XMLDocument* doc, const std::wstring& name, const std::wstring& caption,
                                      const std::wstring& typeValue, const std::wstring& defaultValue,
                                      const Json::Value& choiceList);

}  // namespace Quen::Component1C::Utils
