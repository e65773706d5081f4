/*
 * Turns a client's JSON text into typed records and reports failures as messages that carry the
 * field's dotted path. Each public reader calls bindRecord, which parses the text, wraps the root
 * object in a Binder and runs the reader's lambda over it. All binders of one call write to a
 * single fault, so a failure in a nested object also silences the reads after it. Lambdas run to
 * their end after a fault, and bindRecord then returns the fault in place of the half-filled
 * record. The order of reads in a lambda therefore decides which of several bad fields the client
 * hears about.
 */
#include "korvel/pkg/common/client_json.h"

#include <limits>

#include <json/writer.h>

#include "services/platform/json_reader.h"

namespace Korvel::Common {
namespace {

using ServiceError = Plix10::Services::Error;
using Plix10::Services::newError;

// Walks one JSON object and keeps the first fault met.
class Binder {
 public:
  // The object is held by reference and the fault by pointer, so both must outlive the binder; in
  // bindRecord they are locals of the same call.
  Binder(const Json::Value& object, std::string path, ServiceError* fault)
      : object_(object), path_(std::move(path)), fault_(fault) {}

  bool failed() const { return *fault_ != nullptr; }

  // Under "connectionSettings" the key "model" becomes "connectionSettings.model"; at the root,
  // where path_ is empty, the key stands alone.
  std::string path(const char* key) const { return path_.empty() ? key : path_ + "." + key; }

  // Absent or null: not given.
  const Json::Value* member(const char* key) const {
    // find() yields a null pointer for an absent key, so absence needs no exception and adds
    // nothing to the object.
    const Json::Value* value = object_.find(key, key + std::char_traits<char>::length(key));
    return value && !value->isNull() ? value : nullptr;
  }

  void fail(const char* key, const std::string& why) {
    if (!failed()) *fault_ = newError("field \"" + path(key) + "\": " + why);
  }
  void failCheck(const char* key, const char* check) { fail(key, "failed the check \"" + std::string(check) + "\""); }

  std::optional<std::string> text(const char* key) {
    const Json::Value* value = member(key);
    if (!value || failed()) return std::nullopt;
    if (!value->isString()) {
      fail(key, "is not a text");
      return std::nullopt;
    }
    return value->asString();
  }

  std::optional<bool> flag(const char* key) {
    const Json::Value* value = member(key);
    if (!value || failed()) return std::nullopt;
    if (!value->isBool()) {
      fail(key, "is not a boolean");
      return std::nullopt;
    }
    return value->asBool();
  }

  // After a fault this gives nullopt, just as for an absent member, so callers can test the result
  // alone before running their own check.
  std::optional<uint64_t> unsignedNumber(const char* key, uint64_t maximum) {
    const Json::Value* value = member(key);
    if (!value || failed()) return std::nullopt;
    // The order matters: asUInt64() can't convert a negative number, so -1 has to be caught by the
    // signed test before the maximum is compared.
    if (!value->isIntegral() || (value->isInt64() && value->asInt64() < 0) || value->asUInt64() > maximum) {
      fail(key, "is not a whole number from 0 to " + std::to_string(maximum));
      return std::nullopt;
    }
    return value->asUInt64();
  }

  // An object member handed to a nested binder; nullopt when absent.
  std::optional<Binder> object(const char* key) {
    const Json::Value* value = member(key);
    if (!value || failed()) return std::nullopt;
    if (!value->isObject()) {
      fail(key, "is not an object");
      return std::nullopt;
    }
    return Binder(*value, path(key), fault_);
  }

  // A text over the limit is dropped as well as reported, so a caller never holds one that is too
  // long.
  std::optional<std::string> textAtMost(const char* key, size_t limit) {
    auto value = text(key);
    if (value && !isAtMostCharacters(*value, limit)) {
      fail(key, "is longer than " + std::to_string(limit) + " characters");
      return std::nullopt;
    }
    return value;
  }

  // An empty text counts as missing here. After a fault the result may be "", which is harmless
  // only because bindRecord discards the record.
  std::string required(const char* key) {
    auto value = text(key);
    if (!failed() && (!value || value->empty())) fail(key, "is required");
    return value.value_or("");
  }

 private:
  const Json::Value& object_;
  std::string path_;
  ServiceError* fault_;
};

// The whole text as one JSON object.
Result<Json::Value> readObject(std::string_view text) {
  // The parser's own error is passed on unchanged, which keeps the position it reports.
  auto root = Plix10::Services::parseJsonStrict(text);
  if (!root) return root.error();
  if (!root->isObject()) return newError("the body is not a JSON object");
  return root;
}

// The parsed root stays alive here until bind returns, since the binders only refer into it; a
// record must copy whatever it keeps.
template <class Record, class Bind>
Result<Record> bindRecord(std::string_view text, Bind bind) {
  auto root = readObject(text);
  if (!root) return root.error();
  ServiceError fault;
  Binder binder(*root, "", &fault);
  Record record = bind(binder);
  if (fault) return fault;
  return record;
}

// The cast doesn't check the range. The caller must pass unsignedNumber a maximum that fits
// Number, as 65535 does for uint16_t.
template <class Number>
std::optional<Number> narrow(std::optional<uint64_t> value) {
  if (!value) return std::nullopt;
  return static_cast<Number>(*value);
}

// Each list check runs only on a value that was read, so an absent field passes. With model 58 and
// port "lpt" both refused by the lists, the client hears of the model, as it is read first.
ConnectionSettingsVar bindConnectionSettings(Binder& in, const InputLists& lists) {
  ConnectionSettingsVar out;
  out.Model = narrow<uint32_t>(in.unsignedNumber("model", std::numeric_limits<uint32_t>::max()));
  if (out.Model && !isValidModel(*out.Model, lists)) in.failCheck("model", "valid_model");
  out.AccessPassword = in.textAtMost("accessPassword", 16);
  out.UserPassword = in.textAtMost("userPassword", 16);
  out.Port = in.text("port");
  if (out.Port && !isValidPort(*out.Port, lists)) in.failCheck("port", "valid_port");
  out.Com = in.textAtMost("com", 32);
  out.BaudRate = narrow<uint32_t>(in.unsignedNumber("baudRate", std::numeric_limits<uint32_t>::max()));
  if (out.BaudRate && !isValidBaudRate(*out.BaudRate, lists)) in.failCheck("baudRate", "valid_baudrate");
  out.IPAddr = in.textAtMost("ipAddress", 128);
  out.IPPort = narrow<uint16_t>(in.unsignedNumber("ipPort", 65535));
  // isMac accepts an empty text, so "" comes through as a given, empty address, while null leaves
  // the field unset.
  out.MACAddr = in.text("mac");
  if (out.MACAddr && !isMac(*out.MACAddr)) in.failCheck("mac", "mac");
  out.OfdChannel = in.text("ofdChannel");
  if (out.OfdChannel && !isValidOfdChannel(*out.OfdChannel, lists)) in.failCheck("ofdChannel", "valid_ofd_channel");
  out.UsbDevice = in.textAtMost("usbDevice", 32);
  return out;
}

// The flags stay optional so that an explicit false can be told from a flag that was not sent. The
// header and footer lines have no length limit here.
OtherSettingsVar bindOtherSettings(Binder& in) {
  OtherSettingsVar out;
  out.UseGlobalScriptsSettings = in.flag("useGlobalScriptsSettings");
  out.ScriptsPath = in.textAtMost("scriptsPath", 256);
  out.UseGlobalInvertCashDrawerStatusFlag = in.flag("useGlobalInvertCashDrawerStatusFlag");
  out.InvertCashDrawerStatusFlag = in.flag("invertCashDrawerStatus");
  out.UseGlobalAdditionalHeaderLines = in.flag("useGlobalAdditionalHeaderLines");
  out.AdditionalHeaderLines = in.text("additionalHeaderLines");
  out.UseGlobalAdditionalFooterLines = in.flag("useGlobalAdditionalFooterLines");
  out.AdditionalFooterLines = in.text("additionalFooterLines");
  return out;
}

}  // namespace

Result<Request> readRequest(std::string_view text) {
  return bindRecord<Request>(text, [](Binder& in) {
    Request out;
    out.UUID = in.required("uuid");
    // An object without resultUrl still sets out.callbacks, with an empty ResultURL inside; only
    // an absent or null "callbacks" leaves it unset.
    if (auto callbacks = in.object("callbacks")) {
      out.callbacks = Callbacks{callbacks->text("resultUrl")};
      if (out.callbacks->ResultURL && !isUrl(*out.callbacks->ResultURL)) callbacks->failCheck("resultUrl", "url");
    }
    // The body may be of any JSON type except null; its content is not examined here.
    if (const Json::Value* body = in.member("request")) {
      out.RequestBodyJson = *body;
      Json::StreamWriterBuilder builder;
      builder["indentation"] = "";
      builder["emitUTF8"] = true;
      out.RequestBodyString = Json::writeString(builder, *body);
    } else if (!in.failed()) {
      in.fail("request", "is required");
    }
    if (auto lock = in.text("lockUuid")) out.LockUUID = *lock;
    return out;
  });
}

// No field is required: "{}" gives a record with nothing set.
Result<GlobalSettingsVar> readGlobalSettingsVar(std::string_view text) {
  return bindRecord<GlobalSettingsVar>(text, [](Binder& in) {
    GlobalSettingsVar out;
    out.ScriptsPath = in.textAtMost("scriptsPath", 256);
    out.InvertCashDrawerStatusFlag = in.flag("invertCashDrawerStatus");
    out.AdditionalHeaderLines = in.text("additionalHeaderLines");
    out.AdditionalFooterLines = in.text("additionalFooterLines");
    out.BlockQueueOnPrintErrors = in.flag("blockQueueOnPrintErrors");
    out.DeleteRequestsAfter =
        narrow<uint32_t>(in.unsignedNumber("deleteRequestsAfter", std::numeric_limits<uint32_t>::max()));
    out.ValidateRequestsOnAdd = in.flag("validateRequestsOnAdd");
    return out;
  });
}

Result<DeviceVar> readDeviceVar(std::string_view text, const InputLists& lists) {
  return bindRecord<DeviceVar>(text, [&lists](Binder& in) {
    DeviceVar out;
    out.ID = in.required("id");
    // After a fault required() may have returned "", which isDeviceID refuses, so the check is
    // kept for an id that was really read.
    if (!in.failed() && !isDeviceID(out.ID)) in.failCheck("id", "deviceID");
    out.Name = in.textAtMost("name", 128);
    // An empty object still sets connectionSettings, with all its fields unset, whereas an absent
    // one leaves it unset.
    if (auto connection = in.object("connectionSettings"))
      out.connectionSettings = bindConnectionSettings(*connection, lists);
    if (auto other = in.object("otherSettings")) out.otherSettings = bindOtherSettings(*other);
    out.IsActive = in.flag("isActive");
    out.IsDefault = in.flag("isDefault");
    return out;
  });
}

// Unlike in readDeviceVar, the id may be absent, null or empty here; only a non-empty one has to
// pass isDeviceID.
Result<DeviceID> readDeviceID(std::string_view text) {
  return bindRecord<DeviceID>(text, [](Binder& in) {
    DeviceID out;
    if (auto id = in.text("id")) {
      out.ID = *id;
      if (!id->empty() && !isDeviceID(*id)) in.failCheck("id", "deviceID");
    }
    return out;
  });
}

// The id is optional but is checked first, so a malformed id is reported even when lockUuid is
// missing too.
Result<Lock> readLock(std::string_view text) {
  return bindRecord<Lock>(text, [](Binder& in) {
    Lock out;
    if (auto id = in.text("id")) {
      out.ID = *id;
      if (!id->empty() && !isDeviceID(*id)) in.failCheck("id", "deviceID");
    }
    out.LockUuid = in.required("lockUuid");
    return out;
  });
}

}  // namespace Korvel::Common
