#include "driver/frame/secret_device_parameters.h"

#include <optional>
#include <string>

#include <json/value.h>

#include "driver/params/json_reader.h"
#include "driver/params/param_ids.h"
#include "driver/params/property.h"
#include "driver/utils/encodings.h"

namespace Plix10::FiscalPrinter {
namespace {

// The setting number a key stands for: what the device reads from the
// parameter the task sets with it. A script hands a JSON number on as a
// double and a method call as its typed value; either way the device takes
// the unsigned whole part, so 270.5 names setting 270. A key given as text
// (which the task's check refuses, though its value is in the text all the
// same) is read as the device reads a text.
std::optional<int> settingNumber(const Json::Value& key) {
  if (key.isNumeric()) return static_cast<int>(Utils::DoubleProperty(0, key.asDouble()).asInteger());
  if (key.isBool()) return key.asBool() ? 1 : 0;
  if (!key.isString()) return {};
  const Utils::StringProperty text(0, Utils::Encodings::utf8_to_wstr(key.asString()));
  if (text.asNumber().isNull()) return {};  // no number: nothing says which setting
  return static_cast<int>(text.asInteger());
}

// A method call's parameter id, read as the call reads it (the whole part
// of a number); a text that reads as a number counts too, for the same
// reason as above.
std::optional<int> parameterId(const Json::Value& id) {
  if (id.isString()) return settingNumber(id);
  if (!id.isNumeric() && !id.isBool()) return {};
  try {
    return id.asInt();
  } catch (...) {
    return {};  // out of range: the call refuses it
  }
}

bool isSecretKey(const Json::Value& key, const std::function<bool(int)>& isSecret) {
  const std::optional<int> number = settingNumber(key);
  return number && isSecret(*number);
}

// Whether a settings element may show its value: the task's check takes it
// (a numeric key, a value of a type that can be written) and its setting is
// not secret. The check refuses any other element, and the whole task with
// it, without saying which setting the value was meant for: a key given as
// an array or as text may still have named the Wi-Fi password.
bool showsSettingValue(const Json::Value& element, const std::function<bool(int)>& isSecret) {
  const Json::Value& key = element["key"];
  const Json::Value& value = element["value"];
  if (!key.isNumeric() || isSecretKey(key, isSecret)) return false;
  return value.isNumeric() || value.isString() || value.isBool();
}

bool isMethodCallTask(const Json::Value& node) {
  const Json::Value& type = node["type"];
  return type.isString() && type.asString() == "methodCall";
}

template <typename Text>
bool namesMaskedMembers(const Text& text) {
  using Char = typename Text::value_type;
  constexpr Char kDeviceParameters[] = {'d', 'e', 'v', 'i', 'c', 'e', 'P', 'a', 'r',
                                        'a', 'm', 'e', 't', 'e', 'r', 's', 0};
  constexpr Char kParams[] = {'p', 'a', 'r', 'a', 'm', 's', 0};
  return text.find(kDeviceParameters) != Text::npos || text.find(kParams) != Text::npos;
}

int hexDigit(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The text with every \uXXXX escape replaced by its character (one that is
// not ASCII by '?': no member name of the masking needs it), wherever it
// stands; whether there was one.
template <typename Text>
bool decodeEscapes(Text& text) {
  using Char = typename Text::value_type;
  Text out;
  bool decoded = false;
  for (size_t i = 0; i < text.size(); ++i) {
    int unit = -1;
    if (text[i] == '\\' && i + 5 < text.size() && text[i + 1] == 'u') {
      unit = 0;
      for (size_t k = i + 2; k < i + 6 && unit >= 0; ++k) {
        const int digit = hexDigit(static_cast<int>(text[k]));
        unit = digit < 0 ? -1 : unit * 16 + digit;
      }
    }
    if (unit < 0) {
      out.push_back(text[i]);
      continue;
    }
    out.push_back(static_cast<Char>(unit < 0x80 ? unit : '?'));
    decoded = true;
    i += 5;
  }
  text.swap(out);
  return decoded;
}

// Whether a text may hold anything this masking empties. Most texts are
// other tasks: they are not read again for the log. A member name may be
// spelled with escapes, which the task reader decodes, also in a nested
// text whose escapes are escaped in turn.
template <typename Text>
bool mayHoldSecrets(const Text& text) {
  constexpr int kEscapeLevels = 8;  // nested texts deeper than any real task
  if (namesMaskedMembers(text)) return true;
  Text decoded = text;
  for (int level = 0; level < kEscapeLevels; ++level) {
    if (!decodeEscapes(decoded)) return false;
    if (namesMaskedMembers(decoded)) return true;
  }
  return true;  // not worth decoding further: read it
}

// The value the task reader makes of a text, and whether the text says no
// more than that value: a byte-order mark, a comment, a member given twice
// or text after the root value are passed over by the reader, so what they
// hold must not reach the log as written.
struct ReadText {
  bool parsed = false;
  bool whole = false;
  Json::Value value;
};

ReadText readAsTheTaskReaderDoes(const std::string& text) {
  ReadText read;
  read.parsed = Utils::JsonUtils::parseJson(text, read.value);
  read.whole = read.parsed && Utils::JsonUtils::readsWhole(text);
  return read;
}

class Masking {
 public:
  Masking(const std::function<bool(int)>& isSecret, bool withoutNumber, SecretSettingsFound& found)
      : isSecret_(isSecret), withoutNumber_(withoutNumber), found_(found) {}

  // Empties the values in place; whether anything changed.
  bool maskValues(Json::Value& node) {
    bool masked = false;
    if (node.isArray()) {
      for (Json::Value& element : node) masked = maskValues(element) || masked;
      return masked;
    }
    if (node.isString()) return maskNestedText(node);
    if (!node.isObject()) return false;
    const bool methodCall = isMethodCallTask(node);
    for (const std::string& name : node.getMemberNames()) {
      Json::Value& member = node[name];
      if (name == "deviceParameters") masked = maskDeviceParameters(member) || masked;
      if (name == "params" && (member.isArray() || methodCall)) masked = maskMethodParams(member, methodCall) || masked;
      masked = maskValues(member) || masked;
    }
    return masked;
  }

 private:
  static bool hasId(const Json::Value& element, int id) {
    if (!element.isObject() || !element.isMember("id")) return false;
    const std::optional<int> number = parameterId(element["id"]);
    return number && *number == id;
  }

  static bool emptyValue(Json::Value& element) {
    if (!element.isMember("value")) return false;
    element["value"] = "";
    return true;
  }

  // A list or element the check refuses is not shown whole: it is emptied.
  static bool emptied(Json::Value& node) {
    if (node.isNull() || (node.isString() && node.asString().empty())) return false;
    node = "";
    return true;
  }

  bool maskDeviceParameters(Json::Value& list) {
    if (!list.isArray()) return emptied(list);
    bool masked = false;
    for (Json::Value& element : list) {
      if (!element.isObject()) {
        masked = emptied(element) || masked;
      } else if (!showsSettingValue(element, isSecret_)) {
        masked = emptyValue(element) || masked;
      }
    }
    return masked;
  }

  // A method call's parameters, or its answer's: the user password always
  // goes, the setting value when the setting number beside it is secret. In
  // a method-call task, what the call refuses (a list that is no list, an
  // element that is no object, an id missing or no number) shows no value, nor
  // does a setting value without a number: nothing says it is not secret.
  bool maskMethodParams(Json::Value& list, bool task) {
    if (!list.isArray()) return emptied(list);
    bool named = false;
    bool secret = false;
    bool masked = false;
    for (Json::Value& element : list) {
      if (task && !element.isObject()) {
        masked = emptied(element) || masked;
        continue;
      }
      if (task && !(element.isMember("id") && parameterId(element["id"]))) masked = emptyValue(element) || masked;
      if (hasId(element, Params::LIBPLIX_PARAM_USER_PASSWORD)) masked = emptyValue(element) || masked;
      if (!hasId(element, Params::LIBPLIX_PARAM_SETTING_ID)) continue;
      named = true;
      // A number that cannot be read is no reason to show the value.
      if (!settingNumber(element["value"]) || isSecretKey(element["value"], isSecret_)) secret = true;
    }
    if (named && secret) found_.methodCallNamesSecret = true;
    if (!(named ? secret : withoutNumber_ || task)) return masked;
    for (Json::Value& element : list) {
      if (hasId(element, Params::LIBPLIX_PARAM_SETTING_VALUE)) masked = emptyValue(element) || masked;
    }
    return masked;
  }

  // A string that the task reader takes for a JSON text of its own: the
  // task text of a nested call, or that call's answer. Only an array or an
  // object holds tasks, and each opens with a bracket.
  bool maskNestedText(Json::Value& node) {
    const std::string text = node.asString();
    if (text.find_first_of("{[") == std::string::npos || !mayHoldSecrets(text)) return false;
    ReadText nested = readAsTheTaskReaderDoes(text);
    if (!nested.parsed) {
      // The nested call refuses it unread: what it holds is not shown.
      node = "";
      return true;
    }
    if (!(nested.value.isObject() || nested.value.isArray())) return false;
    if (!maskValues(nested.value) && nested.whole) return false;
    node = Utils::Encodings::wstr_to_utf8(Utils::JsonProperty(0, nested.value).asString());
    return true;
  }

  const std::function<bool(int)>& isSecret_;
  bool withoutNumber_;
  SecretSettingsFound& found_;
};

}  // namespace

std::wstring maskSecretDeviceParameters(const std::wstring& json, const std::function<bool(int)>& isSecret,
                                        bool settingValuesWithoutNumber, SecretSettingsFound* found) {
  if (!mayHoldSecrets(json)) return json;
  ReadText read = readAsTheTaskReaderDoes(Utils::Encodings::wstr_to_utf8(json));
  // A text the task reader refuses cannot be masked member by member: a
  // secret typed into a task with a missing brace stays out of the log all
  // the same, so none of it is shown.
  if (!read.parsed) return std::wstring();
  SecretSettingsFound ignored;
  Masking masking(isSecret, settingValuesWithoutNumber, found ? *found : ignored);
  // What the reader passed over is not shown: the log gets what it read.
  if (!masking.maskValues(read.value) && read.whole) return json;
  return Utils::JsonProperty(0, read.value).asString();
}

}  // namespace Plix10::FiscalPrinter
