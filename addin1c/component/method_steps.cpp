/*
 * Carries one method call from the host's XML to the device and back. The parameters come out of
 * InputXml, the JSON task goes into the driver handle, is processed there, and its result is read
 * from the same handle. The field readers turn that result into plain values with defaults, and
 * OutputXml gathers the answer for the host. Each driver call here takes its input from a
 * parameter set on the handle just before it, so those pairs must keep their order.
 */
#include "addin1c/component/method_steps.h"

#include <memory>

#include "addin1c/component/plix1c.h"
#include "addin1c/component/xml_input.h"
#include "addin1c/number.h"
#include "addin1c/string_utils.h"
#include "addin1c/text_conversions.h"
#include "addin1c/variants.h"

namespace Quen::Component1C::FiscalPrinter {

InputXml::InputXml(const std::wstring& text) {
  parseHostXml(m_document, text);
  // m_parameters points at a node that m_document owns, so it is valid only while this object
  // lives.
  if (const auto* root = m_document.FirstChildElement("InputParameters"))
    m_parameters = root->FirstChildElement("Parameters");
}

OutputXml::OutputXml() {
  Plix1C::prepareXML(m_document);
  auto* root = m_document.NewElement("OutputParameters");
  // NewElement only allocates a node and InsertEndChild links it at the end, so prepareXML has to
  // run first for its content to precede the root.
  m_document.InsertEndChild(root);
  m_parameters = m_document.NewElement("Parameters");
  root->InsertEndChild(m_parameters);
}

std::wstring OutputXml::text() const { return Utils::documentToString(m_document); }

std::string taskText(const Json::Value& task) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  builder["emitUTF8"] = false;
  return Json::writeString(builder, task);
}

Json::Value parseTaskResult(const std::string& text) {
  Json::CharReaderBuilder builder;
  builder["collectComments"] = true;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value result;
  try {
    // A failed parse can leave half-read members in result, so a fresh null value is returned
    // instead.
    if (!reader->parse(text.data(), text.data() + text.size(), &result, nullptr)) return Json::Value();
  } catch (const std::exception&) {
    // The reader throws on nesting past its limit: hostile input, not ours.
    return Json::Value();
  }
  return result;
}

const Json::Value& resultField(const Json::Value& result, const char* group, const char* field) {
  // The function returns a reference, so the fallback must outlive the call. Otherwise the
  // reference points into result, which the caller has to keep alive.
  static const Json::Value none;
  // JsonCpp's const operator[] takes a name only on an object or null, so an array, string or
  // number is turned away at both levels.
  if (!result.isObject()) return none;
  const Json::Value& object = result[group];
  if (!object.isObject()) return none;
  return object[field];
}

namespace {

template <class T>
T converted(const Json::Value& value, Json::ValueType type, T defaultValue, T (Json::Value::*as)() const) {
  // JsonCpp counts null as convertible and would read it as 0, hence the separate test. The
  // conversion check also covers range: for uintValue, -1 gives the default, while 3.7 passes and
  // reads as 3.
  if (value.isNull() || !value.isConvertibleTo(type)) return defaultValue;
  return (value.*as)();
}

}  // namespace

int fieldInt(const Json::Value& result, const char* group, const char* field, int defaultValue) {
  return converted(resultField(result, group, field), Json::intValue, defaultValue, &Json::Value::asInt);
}

unsigned fieldUInt(const Json::Value& result, const char* group, const char* field, unsigned defaultValue) {
  return valueUInt(resultField(result, group, field), defaultValue);
}

double fieldDouble(const Json::Value& result, const char* group, const char* field, double defaultValue) {
  return valueDouble(resultField(result, group, field), defaultValue);
}

bool fieldBool(const Json::Value& result, const char* group, const char* field, bool defaultValue) {
  return converted(resultField(result, group, field), Json::booleanValue, defaultValue, &Json::Value::asBool);
}

std::string fieldString(const Json::Value& result, const char* group, const char* field,
                        const std::string& defaultValue) {
  const Json::Value& value = resultField(result, group, field);
  // Only a JSON string is taken: asString would also turn the number 5 into "5", but here it gives
  // the default.
  return value.isString() ? value.asString() : defaultValue;
}

unsigned valueUInt(const Json::Value& value, unsigned defaultValue) {
  return converted(value, Json::uintValue, defaultValue, &Json::Value::asUInt);
}

double valueDouble(const Json::Value& value, double defaultValue) {
  return converted(value, Json::realValue, defaultValue, &Json::Value::asDouble);
}

// YYYY-MM-DDThh:mm:ss is 10 + 1 + 8 = 19 characters, so a zone suffix falls away. Shorter or empty
// text comes back unchanged.
std::string localDateTime(const std::string& text) { return text.substr(0, 19); }

void runTask(Plix10Library& lib, void* handle, const Json::Value& task) {
  lib.setParam(handle, LIBPLIX_PARAM_JSON_DATA, Utils::utf8ToWstr(taskText(task)));
  lib.processJson(handle, true);
}

Json::Value runTaskForResult(Plix10Library& lib, void* handle, const Json::Value& task) {
  runTask(lib, handle, task);
  // The result replaces the task in the same parameter, so it is read only after runTask returns.
  // If runTask throws, nothing is read.
  return parseTaskResult(Utils::wstrToUtf8(lib.getParamStr(handle, LIBPLIX_PARAM_JSON_DATA)));
}

void query(Plix10Library& lib, void* handle, int dataType) {
  lib.setParam(handle, LIBPLIX_PARAM_DATA_TYPE, dataType);
  lib.queryData(handle, true);
}

void fnQuery(Plix10Library& lib, void* handle, int fnDataType) {
  lib.setParam(handle, LIBPLIX_PARAM_FN_DATA_TYPE, fnDataType);
  lib.fnQueryData(handle, true);
}

std::string sumText(double value) { return Utils::Number::fromDouble(value).round(2).toString(); }

}  // namespace Quen::Component1C::FiscalPrinter

namespace Quen::Component1C::FiscalPrinter {

Plix1C::Device Plix1C::namedDevice(tVariant* idParameter) {
  std::wstring id = Utils::getString(idParameter);
  // The record is a copy: changes to its settings do not reach m_devices, though its handle is the
  // same driver handle.
  Device record = device(id);
  logInfo(L"ИДУстройства - [" + id + L"]");
  return record;
}

std::unique_ptr<InputXml> Plix1C::inputParameters(tVariant* parameter) {
  std::wstring text = Utils::getString(parameter);
  // Logged before parsing, so text that InputXml rejects is still in the log.
  logInfo(L"ВходныеПараметры - [" + text + L"]");
  return std::make_unique<InputXml>(text);
}

void Plix1C::outputParameters(tVariant* parameter, const OutputXml& output) {
  std::wstring text = output.text();
  putString(parameter, text);
  logInfo(L"ВыходныеПараметры - [" + text + L"]");
}

}  // namespace Quen::Component1C::FiscalPrinter
