/*
 * Writes each record to a JsonWriter as a chain of key and value calls between beginObject and
 * endObject. A record inside another is written by calling its own overload right after its key,
 * into the same writer, so each overload must leave exactly one complete value behind. The helper
 * for results is the exception: it writes a key with its array and needs an object that the caller
 * has opened. The key texts are spelled out here, so renaming a field leaves the JSON as it is.
 */
#include "korvel/pkg/common/records_json.h"

#include <json/writer.h>

namespace Korvel::Common {

void writeJson(JsonWriter& out, const Error& value) {
  // int64_t is long on some platforms and long long on others; the cast gives the writer the same
  // type on each.
  out.beginObject().key("code").value(static_cast<long long>(value.Code));
  out.key("description").value(value.Description).endObject();
}

void writeJson(JsonWriter& out, const ErrorResult& value) {
  out.beginObject().key("error");
  writeJson(out, value.error);
  out.endObject();
}

// The error object is written for a task without an error too; with the record's defaults it is
// {"code":0,"description":""}.
void writeJson(JsonWriter& out, const TaskResult& value) {
  out.beginObject().key("error");
  writeJson(out, value.error);
  out.key("status").value(value.Status).key("result");
  writeJson(out, value.Result);
  out.endObject();
}

namespace {
// Both callers add the braces, so a callback body has "uuid" and "results" side by side. An empty
// list gives [].
void writeResults(JsonWriter& out, const RequestResult& value) {
  out.key("results").beginArray();
  for (const auto& result : value.Results) writeJson(out, result);
  out.endArray();
}
}  // namespace

void writeJson(JsonWriter& out, const RequestResult& value) {
  out.beginObject();
  writeResults(out, value);
  out.endObject();
}

void writeJson(JsonWriter& out, const CallbackResult& value) {
  out.beginObject().key("uuid").value(value.UUID);
  writeResults(out, value.result);
  out.endObject();
}

void writeJson(JsonWriter& out, const Request& value) {
  out.beginObject().key("uuid").value(value.UUID).key("callbacks");
  // Three forms are possible: null without callbacks, {"resultUrl":null} for callbacks without an
  // address, and the address as a string when there is one.
  if (value.callbacks) {
    out.beginObject().key("resultUrl");
    if (value.callbacks->ResultURL)
      out.value(*value.callbacks->ResultURL);
    else
      out.null();
    out.endObject();
  } else {
    out.null();
  }
  out.key("request");
  writeJson(out, value.RequestBodyJson);
  out.key("lockUuid").value(value.LockUUID).endObject();
}

void writeJson(JsonWriter& out, const RequestAddResult& value) {
  out.beginObject().key("number").value(static_cast<long long>(value.Number)).key("uuid").value(value.UUID);
  out.key("isBlocked").value(value.IsBlocked).key("blockedUUID").value(value.BlockedUUID);
  out.key("blockReason").value(value.BlockReason).endObject();
}

void writeJson(JsonWriter& out, const RequestsQueueStatus& value) {
  out.beginObject().key("number").value(static_cast<long long>(value.Number));
  out.key("ready").value(static_cast<long long>(value.Ready));
  out.key("canceled").value(static_cast<long long>(value.Canceled));
  out.key("isBlocked").value(value.IsBlocked).key("blockedUUID").value(value.BlockedUUID);
  // The reason is written as it stands and not derived from the flags, so it has to be filled
  // beforehand, as FillBlockReason does.
  out.key("blockReason").value(value.BlockReason).endObject();
}

void writeJson(JsonWriter& out, const ConnectionSettings& value) {
  out.beginObject().key("model").value(value.Model);
  out.key("accessPassword").value(value.AccessPassword).key("userPassword").value(value.UserPassword);
  out.key("port").value(value.Port).key("com").value(value.Com).key("baudRate").value(value.BaudRate);
  out.key("ipAddress").value(value.IPAddr).key("ipPort").value(static_cast<unsigned>(value.IPPort));
  out.key("mac").value(value.MACAddr).key("ofdChannel").value(value.OfdChannel);
  out.key("usbDevice").value(value.UsbDevice).endObject();
}

void writeJson(JsonWriter& out, const OtherSettings& value) {
  out.beginObject().key("useGlobalScriptsSettings").value(value.UseGlobalScriptsSettings);
  out.key("scriptsPath").value(value.ScriptsPath);
  out.key("useGlobalInvertCashDrawerStatusFlag").value(value.UseGlobalInvertCashDrawerStatusFlag);
  // This key drops the "Flag" of the field name while the key before it keeps it; JSON names are
  // compared exactly, so both spellings matter to clients.
  out.key("invertCashDrawerStatus").value(value.InvertCashDrawerStatusFlag);
  out.key("useGlobalAdditionalHeaderLines").value(value.UseGlobalAdditionalHeaderLines);
  out.key("additionalHeaderLines").value(value.AdditionalHeaderLines);
  out.key("useGlobalAdditionalFooterLines").value(value.UseGlobalAdditionalFooterLines);
  out.key("additionalFooterLines").value(value.AdditionalFooterLines).endObject();
}

void writeJson(JsonWriter& out, const Device& value) {
  out.beginObject().key("id").value(value.ID).key("name").value(value.Name).key("connectionSettings");
  writeJson(out, value.connectionSettings);
  out.key("otherSettings");
  writeJson(out, value.otherSettings);
  out.key("isActive").value(value.IsActive).key("isDefault").value(value.IsDefault);
  out.key("isLock").value(value.IsLock).endObject();
}

void writeJson(JsonWriter& out, const GlobalSettings& value) {
  out.beginObject().key("scriptsPath").value(value.ScriptsPath);
  out.key("invertCashDrawerStatus").value(value.InvertCashDrawerStatusFlag);
  out.key("additionalHeaderLines").value(value.AdditionalHeaderLines);
  out.key("additionalFooterLines").value(value.AdditionalFooterLines);
  out.key("blockQueueOnPrintErrors").value(value.BlockQueueOnPrintErrors);
  out.key("deleteRequestsAfter").value(value.DeleteRequestsAfter);
  out.key("validateRequestsOnAdd").value(value.ValidateRequestsOnAdd).endObject();
}

void writeJson(JsonWriter& out, const TimeValue& value) { out.value(jsonTimeText(value)); }

void writeJson(JsonWriter& out, const Json::Value& value) {
  if (value.isNull()) {
    out.null();
    return;
  }
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  builder["emitUTF8"] = true;
  // The text is already complete JSON, with quotes around a string, so it goes in raw. JsonCpp
  // keeps object members sorted by name, so {"b":1,"a":2} comes out as {"a":2,"b":1}.
  out.raw(Json::writeString(builder, value));
}

}  // namespace Korvel::Common
