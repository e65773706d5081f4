/*
 * Carries out one "methodCall" task by turning its JSON into parameters on a driver handle,
 * calling the matching C function and turning the handle's outputs back into JSON. Parsing has to
 * succeed first, because it finds the function and collects the parameters that execution uses
 * without further checks. Execution then sets the parameters, makes the call, stores the result
 * text and only at the end raises the call's error. A file name parameter is special: file content
 * travels inside the JSON and passes through one exchange file, locked from parsing on.
 */
#include "driver/scripts/method_call.h"

#include "driver/capi/libplix10.h"
#include "driver/frame/fiscal_printer_handle.h"
#include "driver/params/array_property.h"
#include "driver/params/json_utils.h"
#include "driver/utils/base64.h"
#include "driver/utils/encodings.h"
#include "driver/utils/exception.h"

namespace Plix10::FiscalPrinter::Tasks {
namespace {

using Utils::Property;

// A member that must be there; its kind is the JSON library's to check.
const Json::Value& requiredMember(const Json::Value& element, const char* key, const std::wstring& path) {
  // Only an absent member is reported with its path. One that is present but null passes, and
  // asInt then reads it as 0.
  if (!element.isMember(key))
    throw Utils::JsonValueNotFoundException(Utils::JsonUtils::makePath(path, Utils::Encodings::utf8_to_wstr(key)));
  return element[key];
}

Utils::CmdBuf byteValues(const Json::Value& value) {
  // A missing value arrives here as null and is refused too, unlike the scalar kinds, which take a
  // default.
  if (!value.isArray()) Json::throwLogicError("a byte array is an array of numbers");
  Utils::CmdBuf bytes;
  // Each number gives its low 8 bits.
  for (const Json::Value& number : value) bytes.push_back(static_cast<uint8_t>(number.asInt64()));
  return bytes;
}

// The kind of a byte array, from the most specific class down: both
// fiscal-storage kinds derive from the plain fiscal-storage format.
const char* byteArraySubType(const Property& property) {
  if (dynamic_cast<const Utils::VLNProperty*>(&property)) return "vln";
  if (dynamic_cast<const Utils::Quen2FNArrayProperty*>(&property)) return "fnQuen2Array";
  if (dynamic_cast<const Utils::FNArrayProperty*>(&property)) return "fnArray";
  if (dynamic_cast<const Utils::MACProperty*>(&property)) return "macArray";
  if (dynamic_cast<const Utils::ScriptResultProperty*>(&property)) return "scriptResult";
  if (dynamic_cast<const Utils::CommandResultProperty*>(&property)) return "commandResult";
  // A plain byte array has no kind, and its result then carries no "subType".
  return nullptr;
}

Json::Value bytesJson(const Utils::CmdBuf& bytes) {
  Json::Value array(Json::arrayValue);
  for (uint8_t byte : bytes) array.append(Json::UInt(byte));
  return array;
}

}  // namespace

// The flag is ignored, so a task is parsed the same way whatever its value.
void MethodCall::parse(const Json::Value& task, bool) {
  // A missing name becomes an empty one, finds no function and is reported with empty parentheses
  // as the invalid value.
  const std::wstring name = Utils::JsonUtils::parseString(task, L"methodName", L"");
  entry_ = findMethodCall(Utils::Encodings::wstr_to_utf8(name));
  if (entry_ == nullptr) throw Utils::InvalidJsonValueException(L"methodName", name);

  const Json::Value& params = task["params"];
  // An absent or null "params" means a call without parameters; an empty object is neither and is
  // refused below.
  if (params.isNull()) return;
  if (!params.isArray()) throw Utils::InvalidJsonValueTypeException(L"params");
  // The index counts from zero and goes into the error path, so a second element without a type is
  // told as params[1].type.
  for (Json::ArrayIndex i = 0; i < params.size(); ++i) readParameter(params[i], L"params[" + std::to_wstring(i) + L"]");
}

void MethodCall::readParameter(const Json::Value& element, const std::wstring& path) {
  const int id = requiredMember(element, "id", path).asInt();
  // Decided before the type is looked at, so a file parameter needs no "type" member.
  if (id == LIBPLIX_PARAM_FILENAME) {
    readFileParameter(element);
    return;
  }
  // An absent value reads as null, which the JSON library converts to 0, false or an empty string
  // in the scalar cases below.
  const Json::Value& value = element["value"];
  switch (requiredMember(element, "type", path).asInt()) {
    case Property::TypeInteger:
      // asUInt throws for negative numbers and for those above 4294967295 instead of wrapping
      // them.
      params_.push_back(std::make_unique<Utils::IntegerProperty>(id, value.asUInt()));
      break;
    case Property::TypeDouble:
      params_.push_back(std::make_unique<Utils::DoubleProperty>(id, value.asDouble()));
      break;
    case Property::TypeBool:
      params_.push_back(std::make_unique<Utils::BoolProperty>(id, value.asBool()));
      break;
    case Property::TypeString:
      params_.push_back(std::make_unique<Utils::StringProperty>(id, Utils::Encodings::utf8_to_wstr(value.asString())));
      break;
    case Property::TypeArray:
      params_.push_back(std::make_unique<Utils::ArrayProperty>(id, byteValues(value)));
      break;
    case Property::TypeDateTime:
      params_.push_back(std::make_unique<Utils::DateTimeProperty>(id, static_cast<time_t>(value.asInt64())));
      break;
    default:
      break;  // a type this task form does not know is skipped
  }
}

void MethodCall::readFileParameter(const Json::Value& element) {
  // Held until the task ends: from writing the file to reading it back.
  if (!exchangeLock_) exchangeLock_.emplace();
  hasFile_ = true;
  fileIsOutput_ = element.get("write", false).asBool();
  // An output file starts empty, so that only what this call writes comes
  // back, never an earlier call's content.
  writeExchangeFile(fileIsOutput_ ? std::vector<uint8_t>() : base64_decode(element["value"].asString()));
  // The operation gets the path of the exchange file; the value in the JSON is content and is
  // never used as a path.
  params_.push_back(std::make_unique<Utils::StringProperty>(LIBPLIX_PARAM_FILENAME, exchangeFilePath()));
}

// The result is complete before the error is raised, so the caller can still report the outputs of
// a call that failed.
void MethodCall::execute(void* handle) {
  for (const std::unique_ptr<Property>& param : params_) {
    switch (param->type()) {
      case Property::TypeInteger:
      case Property::TypeDateTime:
        // An integer is read as a date-time where an operation asks for one.
        libplix_set_param_int(handle, param->id(), param->asInteger());
        break;
      case Property::TypeDouble:
        libplix_set_param_double(handle, param->id(), param->asDouble());
        break;
      case Property::TypeBool:
        libplix_set_param_bool(handle, param->id(), param->asBool() ? 1 : 0);
        break;
      case Property::TypeString:
        libplix_set_param_str(handle, param->id(), param->asString().c_str());
        break;
      case Property::TypeArray: {
        // The local buffer keeps the bytes alive while the pointer and length are handed over.
        const Utils::CmdBuf bytes = param->asArray();
        libplix_set_param_bytearray(handle, param->id(), bytes.data(), static_cast<int>(bytes.size()));
        break;
      }
      default:
        break;
    }
  }

  entry_(handle);  // its failure is read back below, after the result

  Json::Value outputs(Json::arrayValue);
  for (const Property* property : static_cast<FiscalPrinterHandle*>(handle)->outputProperties())
    outputs.append(resultValue(*property));
  if (hasFile_ && fileIsOutput_) {
    const std::vector<uint8_t> content = readExchangeFile();
    // A call that wrote nothing adds no file entry, so without other outputs its result is "null".
    if (!content.empty()) {
      Json::Value file;
      file["id"] = LIBPLIX_PARAM_FILENAME;
      file["type"] = Property::TypeString;
      file["value"] = base64_encode(content.data(), content.size());
      outputs.append(file);
    }
  }
  if (outputs.empty()) {
    result_ = L"null";
  } else {
    // One output gives, for example, {"params":[{"id":65622,"type":2,"value":true}]}; the JSON
    // library sorts the keys, so "id" comes first whatever the order of assignment.
    Json::Value root;
    root["params"] = outputs;
    result_ = Utils::JsonUtils::jsonToStringFast(root);
  }
  raiseError(handle);
}

Json::Value MethodCall::resultValue(const Property& property) {
  Json::Value element;
  element["type"] = property.type();
  element["id"] = property.id();
  switch (property.type()) {
    case Property::TypeInteger:
      // Written as unsigned, so a value with the top bit set does not turn negative in the JSON.
      element["value"] = Json::UInt(property.asInteger());
      break;
    case Property::TypeDouble:
      element["value"] = property.asDouble();
      break;
    case Property::TypeBool:
      element["value"] = property.asBool();
      break;
    case Property::TypeString:
      element["value"] = Utils::Encodings::wstr_to_utf8(property.asString());
      break;
    case Property::TypeArray: {
      const Utils::CmdBuf bytes = property.asArray();
      // An empty array leaves "value" out altogether instead of giving [].
      if (!bytes.empty()) element["value"] = bytesJson(bytes);
      if (const char* subType = byteArraySubType(property)) element["subType"] = subType;
      break;
    }
    case Property::TypeDateTime:
      element["value"] = Json::Int64(property.asTime_t());
      break;
    // An unknown type still yields an element, with only its type and id.
    default:
      break;
  }
  return element;
}

}  // namespace Plix10::FiscalPrinter::Tasks
