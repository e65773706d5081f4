// The steps that the shift, report, registration and document branches
// share: the input XML with its Parameters element, a JSON task run on the
// device and its result read back, and the output document with its root
// and Parameters element.
#pragma once
#include <string>

#include <json/json.h>
#include <tinyxml2.h>

#include "addin1c/plix10_library.h"

namespace Quen::Component1C::FiscalPrinter {

// The method's input parameters: "InputParameters/Parameters", or null when
// either is missing (every attribute then reads its default). Text that is
// not XML throws RegularErrorException 999 "Ошибка разбора XML".
class InputXml {
 public:
  explicit InputXml(const std::wstring& text);
  InputXml(const InputXml&) = delete;
  InputXml& operator=(const InputXml&) = delete;
  const tinyxml2::XMLElement* parameters() const { return m_parameters; }
  const tinyxml2::XMLDocument& document() const { return m_document; }

 private:
  tinyxml2::XMLDocument m_document{true, tinyxml2::PRESERVE_WHITESPACE};
  const tinyxml2::XMLElement* m_parameters = nullptr;
};

// "OutputParameters/Parameters" after the declaration.
class OutputXml {
 public:
  OutputXml();
  OutputXml(const OutputXml&) = delete;
  OutputXml& operator=(const OutputXml&) = delete;
  tinyxml2::XMLDocument& document() { return m_document; }
  tinyxml2::XMLElement* parameters() { return m_parameters; }
  std::wstring text() const;

 private:
  tinyxml2::XMLDocument m_document{true, tinyxml2::PRESERVE_WHITESPACE};
  tinyxml2::XMLElement* m_parameters = nullptr;
};

// One line of JSON; non-ASCII characters as \u escapes, so that the text
// survives any code page between here and the driver.
std::string taskText(const Json::Value& task);
// The result of a task: anything that does not parse (too deep included)
// gives the empty value, and so every field its default.
Json::Value parseTaskResult(const std::string& text);
// The member `field` of the member object `group`; null when either is missing.
const Json::Value& resultField(const Json::Value& result, const char* group, const char* field);
// A result field with its default: missing, or of a type that does not
// convert, gives the default rather than an exception.
int fieldInt(const Json::Value& result, const char* group, const char* field, int defaultValue);
unsigned fieldUInt(const Json::Value& result, const char* group, const char* field, unsigned defaultValue);
double fieldDouble(const Json::Value& result, const char* group, const char* field, double defaultValue);
bool fieldBool(const Json::Value& result, const char* group, const char* field, bool defaultValue);
std::string fieldString(const Json::Value& result, const char* group, const char* field,
                        const std::string& defaultValue);
// The same rules for a value already at hand.
unsigned valueUInt(const Json::Value& value, unsigned defaultValue);
double valueDouble(const Json::Value& value, double defaultValue);
// Text fields of dates keep the local date and time, without the zone.
std::string localDateTime(const std::string& text);

// Runs the task on the handle; a refusal throws the driver's error.
void runTask(Plix10Library& lib, void* handle, const Json::Value& task);
// The same, and the result read back.
Json::Value runTaskForResult(Plix10Library& lib, void* handle, const Json::Value& task);

// A query with its selector set; a refusal throws the driver's error.
void query(Plix10Library& lib, void* handle, int dataType);
void fnQuery(Plix10Library& lib, void* handle, int fnDataType);

// The sum as the add-in writes it: the decimal rounded to two places.
std::string sumText(double value);

}  // namespace Quen::Component1C::FiscalPrinter
