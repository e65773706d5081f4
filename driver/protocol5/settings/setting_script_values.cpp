/*
 * Translates setting values between the JSON of the settings script and the driver's typed
 * properties. One direction switches on the JSON type and builds a property under the setting
 * value identifier, the other switches on the property type. Both throw for a type without a rule.
 * The two are not mirror images: arrays and plain objects reach the caller as JSON text, and bytes
 * go to the script as an array of numbers.
 */
#include "driver/protocol5/settings/setting_script_values.h"

#include <json/writer.h>

#include "driver/capi/libplix10.h"
#include "driver/params/array_property.h"
#include "driver/utils/base64.h"
#include "driver/utils/encodings.h"
#include "driver/utils/exception.h"

namespace Plix10::FiscalPrinter::Quen {
namespace {

constexpr int32_t kValueId = LIBPLIX_PARAM_SETTING_VALUE;

// Empty indentation makes the writer put everything on one line, so an array holding 1 becomes
// "[1]".
std::wstring jsonText(const Json::Value& value) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  return Utils::Encodings::utf8_to_wstr(Json::writeString(builder, value));
}

}  // namespace

std::unique_ptr<Utils::Property> settingValueFromJson(const Json::Value& value) {
  switch (value.type()) {
    case Json::nullValue:
      throw Utils::Exception(LIBPLIX_ERROR_NOT_SUPPORTED, L"");
    case Json::intValue:
      // Integer properties are unsigned 32-bit, so a negative number wraps: -3 becomes 4294967293.
      return std::make_unique<Utils::IntegerProperty>(kValueId, static_cast<uint32_t>(value.asInt64()));
    case Json::uintValue:
      return std::make_unique<Utils::IntegerProperty>(kValueId, static_cast<uint32_t>(value.asUInt64()));
    case Json::realValue:
      return std::make_unique<Utils::DoubleProperty>(kValueId, value.asDouble());
    case Json::stringValue:
      return std::make_unique<Utils::StringProperty>(kValueId, Utils::Encodings::utf8_to_wstr(value.asString()));
    case Json::booleanValue:
      return std::make_unique<Utils::BoolProperty>(kValueId, value.asBool());
    case Json::arrayValue:
      return std::make_unique<Utils::JsonProperty>(kValueId, jsonText(value));
    case Json::objectValue: {
      // An object marked as a buffer stands for raw bytes. The lookup on a const value yields null
      // for an absent key, so unmarked objects fall through to the JSON text below.
      if (value["__type"].isString() && value["__type"].asString() == "buffer") {
        const Json::Value& array = value["__array"];
        // An `__array` that is absent or not a string gives an empty byte array instead of an
        // error.
        const std::vector<uint8_t> bytes = ::base64_decode(array.isString() ? array.asString() : std::string());
        return std::make_unique<Utils::ArrayProperty>(kValueId, bytes.data(), static_cast<int32_t>(bytes.size()), true,
                                                      false);
      }
      return std::make_unique<Utils::JsonProperty>(kValueId, jsonText(value));
    }
  }
  throw Utils::Exception(LIBPLIX_ERROR_DRIVER_SCRIPT_ERROR, L"Неизвестный тип настройки");
}

Json::Value settingValueToJson(const Utils::Property& value) {
  switch (value.type()) {
    case Utils::Property::TypeInteger:
      return Json::Value(static_cast<Json::UInt64>(value.asInteger()));
    case Utils::Property::TypeDouble:
      return Json::Value(value.asDouble());
    case Utils::Property::TypeBool:
      return Json::Value(value.asBool());
    case Utils::Property::TypeString:
      return Json::Value(Utils::Encodings::wstr_to_utf8(value.asString()));
    case Utils::Property::TypeArray: {
      Json::Value array(Json::arrayValue);
      // Each byte becomes an unsigned number from 0 to 255, so {9, 200} is sent as [9,200].
      for (uint8_t byte : value.asArray()) array.append(Json::Value(static_cast<Json::UInt>(byte)));
      return array;
    }
    default:
      throw Utils::Exception(LIBPLIX_ERROR_INVALID_PARAM, L"Необрабатываемый тип параметра");
  }
}

}  // namespace Plix10::FiscalPrinter::Quen
