/*
 * Translates between the driver's properties and the JSON messages of the Android service. A
 * request is built as a JSON tree by androidRequest and turned into text by androidText, while a
 * reply goes the other way through readAndroidReply, which hands its elements to outputOf. Log
 * text is made from a masked copy, so the message that is sent keeps its real values. Whatever has
 * the wrong JSON shape ends in unreadable(), and the file name that androidRequest stores is what
 * readAndroidReply needs to save a download.
 */
#include "driver/remote/android_messages.h"

#include <memory>

#include "driver/capi/libplix10.h"
#include "driver/capi/reflect_call.h"
#include "driver/params/json_reader.h"
#include "driver/params/json_utils.h"
#include "driver/params/secret_mask.h"
#include "driver/remote/file_content.h"
#include "driver/remote/secret_settings.h"
#include "driver/utils/base64.h"
#include "driver/utils/encodings.h"
#include "driver/utils/exception.h"

namespace Plix10::FiscalPrinter::Remote {
namespace {

using Utils::Encodings;
using Utils::Property;

// Being noreturn, it ends the caller at the failed check, so the lines after each guard may rely
// on the JSON type just tested.
[[noreturn]] void unreadable() { throw Utils::Exception(LIBPLIX_ERROR_NO_CONNECTION, L""); }

// A property type without a case of its own is sent as JSON null.
Json::Value valueOf(const Property& value) {
  switch (value.type()) {
    case Property::TypeInteger:
      return Json::Value(static_cast<Json::UInt>(value.asInteger()));
    case Property::TypeDouble:
      return Json::Value(value.asDouble());
    case Property::TypeBool:
      return Json::Value(value.asBool());
    case Property::TypeString:
      return Json::Value(Encodings::wstr_to_utf8(value.asString()));
    case Property::TypeArray: {
      Json::Value bytes(Json::arrayValue);
      for (uint8_t byte : value.asArray()) bytes.append(Json::Value(static_cast<Json::UInt>(byte)));
      return bytes;
    }
    case Property::TypeDateTime:
      // Sign extension comes before the unsigned cast, so a time of -1 is sent as
      // 18446744073709551615; outputOf reverses this with its int64_t cast.
      return Json::Value(static_cast<Json::UInt64>(static_cast<int64_t>(static_cast<int32_t>(value.asTime_t()))));
    default:
      return Json::Value();
  }
}

// An unsigned number of the reply, taken modulo 2^64; false for another type.
bool readUnsigned(const Json::Value& value, uint64_t& number) {
  if (value.isUInt64()) {
    number = value.asUInt64();
  } else if (value.isInt64()) {
    // A negative number wraps: -1 becomes 18446744073709551615. Callers then narrow it to the
    // width they need.
    number = static_cast<uint64_t>(value.asInt64());
  } else {
    return false;
  }
  return true;
}

// The result is the name's position in kNames plus one, so "vln" at index 2 gives 3. The table's
// order is therefore part of the protocol, and the loop bound must follow its length. A missing or
// unknown name gives 0, but a member that is not a string rejects the reply.
int arraySubtype(const Json::Value& subType) {
  if (subType.isNull()) return 0;
  if (!subType.isString()) unreadable();
  const std::string name = subType.asString();
  static const char* const kNames[] = {"fnArray", "fnQuen2Array", "vln", "macArray", "scriptResult", "commandResult"};
  for (int i = 0; i < 6; ++i)
    if (name == kNames[i]) return i + 1;
  return 0;
}

std::unique_ptr<Property> byteArray(int id, const Json::Value& value, const Json::Value& subType) {
  if (!value.isArray()) unreadable();
  Utils::CmdBuf bytes;
  for (const Json::Value& element : value) {
    uint64_t number = 0;
    if (!readUnsigned(element, number)) unreadable();
    // Elements outside 0 to 255 are not refused, only cut to their low 8 bits: 256 becomes 0 and
    // 511 becomes 255.
    bytes.push_back(static_cast<uint8_t>(number));
  }
  return Utils::Reflect::makeArrayProperty(arraySubtype(subType), id, bytes, true, false);
}

// One output parameter; none for a type outside the protocol.
std::unique_ptr<Property> outputOf(const Json::Value& element) {
  // This has to come before the lookups below, because the JSON library does not allow a member
  // lookup by name on a number, string or array.
  if (!element.isObject()) unreadable();
  uint64_t id = 0;
  uint64_t type = 0;
  // A missing id or type reads as null and fails the whole reply, unlike an unknown type, which
  // drops just this element.
  if (!readUnsigned(element["id"], id) || !readUnsigned(element["type"], type)) unreadable();
  // A negative type reads as a huge unsigned one: skipped with the others.
  if (type > Property::TypeDateTime) return nullptr;
  const int parameter = static_cast<int>(id);
  const Json::Value& value = element["value"];
  uint64_t number = 0;
  switch (type) {
    case Property::TypeInteger:
      if (!readUnsigned(value, number)) unreadable();
      // Keeps the low 32 bits, so 18446744073709551615 is stored as 4294967295.
      return std::make_unique<Utils::IntegerProperty>(parameter, static_cast<uint32_t>(number));
    case Property::TypeDouble:
      if (!value.isNumeric()) unreadable();
      return std::make_unique<Utils::DoubleProperty>(parameter, value.asDouble());
    case Property::TypeBool:
      if (!value.isBool()) unreadable();
      return std::make_unique<Utils::BoolProperty>(parameter, value.asBool());
    case Property::TypeString:
      if (!value.isString()) unreadable();
      return std::make_unique<Utils::StringProperty>(parameter, Encodings::utf8_to_wstr(value.asString()));
    case Property::TypeArray:
      return byteArray(parameter, value, element["subType"]);
    // Larger types have already returned above, so what is left here is read as a date-time in
    // seconds.
    default:
      if (!readUnsigned(value, number)) unreadable();
      return std::make_unique<Utils::DateTimeProperty>(parameter, static_cast<time_t>(static_cast<int64_t>(number)));
  }
}

// Walks the message recursively and builds a new tree, leaving the argument untouched. Strings at
// every depth pass through maskedBodyText; numbers, booleans and null are returned as they are.
Json::Value maskedCopy(const Json::Value& value, bool hideSettingValue) {
  if (value.isString())
    return Json::Value(
        Encodings::wstr_to_utf8(maskedBodyText(Encodings::utf8_to_wstr(value.asString()), hideSettingValue)));
  if (value.isArray()) {
    Json::Value copy(Json::arrayValue);
    for (const Json::Value& element : value) copy.append(maskedCopy(element, hideSettingValue));
    return copy;
  }
  if (!value.isObject()) return value;
  Json::Value copy(Json::objectValue);
  const Json::Value& id = value["id"];
  // The isInt64 test guards asInt64, which throws for an id such as 18446744073709551615. An
  // object without an id reads as null here and is not secret by its id.
  const bool secret = id.isInt64() && (id.asInt64() == LIBPLIX_PARAM_USER_PASSWORD ||
                                       (hideSettingValue && id.asInt64() == LIBPLIX_PARAM_SETTING_VALUE));
  for (const std::string& key : value.getMemberNames()) {
    // The member is replaced whole, even if it holds an array or object, so nothing nested in it
    // reaches the log.
    if ((secret && key == "value") || Params::isSecretSettingKey(Encodings::utf8_to_wstr(key))) {
      copy[key] = "";
    } else {
      copy[key] = maskedCopy(value[key], hideSettingValue);
    }
  }
  return copy;
}

}  // namespace

Json::Value androidRequest(const std::string& method, const Utils::Properties& in, bool download,
                           std::wstring& filePath) {
  Json::Value request(Json::objectValue);
  request["type"] = "methodCall";
  request["methodName"] = method;
  // An empty list leaves "params" out altogether instead of sending an empty array.
  if (in.empty()) return request;
  Json::Value params(Json::arrayValue);
  for (const Property* value : in) {
    Json::Value parameter(Json::objectValue);
    parameter["id"] = static_cast<Json::Int>(value->id());
    parameter["type"] = value->type();
    if (value->id() == LIBPLIX_PARAM_FILENAME) {
      parameter["write"] = download;
      filePath = value->asString();
      // For a download the parameter carries just its id, type and "write"; no "value" is sent.
      if (!download) {
        const auto content = readFileContent(filePath);
        if (!content) throw Utils::Exception(LIBPLIX_ERROR_FILE_NOT_FOUND, L"");
        parameter["value"] = ::base64_encode(content->constData(), content->size());
      }
    } else {
      parameter["value"] = valueOf(*value);
    }
    params.append(parameter);
  }
  request["params"] = params;
  return request;
}

std::string androidText(const Json::Value& message) {
  // Trailing line feeds from the writer are cut below. The NUL that ends a message on the wire is
  // not added here.
  std::string text = Utils::JsonUtils::jsonToCStringFast(message);
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

std::wstring androidLogText(const Json::Value& message, bool hideSettingValue) {
  return Encodings::utf8_to_wstr(androidText(maskedCopy(message, hideSettingValue)));
}

void readAndroidReply(const std::string& text, Utils::Properties& out, bool download, const std::wstring& filePath) {
  Json::Value reply;
  if (Utils::JsonUtils::readJson(text, reply) != Utils::JsonUtils::JsonReadStatus::Parsed || !reply.isObject())
    unreadable();
  // A missing member reads as null, which is accepted for both "result" and "data"; hence "{}" is
  // a successful reply without outputs.
  const Json::Value& result = reply["result"];
  const Json::Value& data = reply["data"];
  if (!(result.isNull() || result.isObject()) || !(data.isNull() || data.isObject())) unreadable();
  // When "data" is null, `params` refers to that same null, and the loop below runs zero times.
  const Json::Value& params = data.isObject() ? data["params"] : data;
  if (!(params.isNull() || params.isArray())) unreadable();
  bool fileLost = false;
  for (const Json::Value& element : params) {
    if (download && element.isObject() && element["type"] == Json::Value(Property::TypeString) &&
        element["id"] == Json::Value(LIBPLIX_PARAM_FILENAME)) {
      if (!element["value"].isString()) unreadable();
      const std::vector<uint8_t> content = ::base64_decode(element["value"].asString());
      // Empty content leaves the local file alone, neither creating nor truncating it. A failed
      // write is only remembered, so the remaining outputs are still read and an error from the
      // service takes precedence over it.
      if (!content.empty()) fileLost = !writeFileContent(filePath, content.data(), content.size());
      continue;
    }
    if (auto output = outputOf(element)) out.append(std::move(output));
  }
  const Json::Value& error = result.isObject() ? result["error"] : result;
  uint64_t code = 0;
  if (!error.isNull() && !readUnsigned(error, code)) unreadable();
  if (code != 0) {
    const Json::Value& description = result["description"];
    if (!(description.isNull() || description.isString())) unreadable();
    // The low 32 bits are taken as a signed code, so an error of -1, held as 18446744073709551615,
    // comes out as -1 again. A null description gives an empty text.
    throw Utils::Exception(static_cast<int>(static_cast<uint32_t>(code)),
                           Encodings::utf8_to_wstr(description.asString()));
  }
  if (fileLost) throw Utils::Exception(LIBPLIX_ERROR_FILE_NOT_FOUND, L"");
}

}  // namespace Plix10::FiscalPrinter::Remote
