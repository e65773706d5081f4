/*
 * Turns the registration server's requests into JSON and its answers back into records, and builds
 * log texts that withhold the identifying values. Each decoder first has parseObject check the
 * body as a whole, then fills a fresh record through readText and readInt64, which treat an absent
 * member as no error. The first failure ends the decoding, so a caller gets either a complete
 * record or an error and never a half-filled one. No state is kept between calls.
 */
#include "nox/noxa/client/rest/auth/auth_records.h"

#include "nox/noxa/helpers/masking.h"
#include "services/platform/json_reader.h"
#include "services/platform/json_writer.h"

namespace Nox::Auth {

using Helpers::MaskValue;
using Plix10::Services::Error;
using Plix10::Services::JsonWriter;
using Plix10::Services::Result;

namespace {

// Only a JSON object passes: an array, a number or a bare null parses well but is still refused.
// The readers below depend on this, as they look members up by name. target goes into the error
// text alone.
Result<Json::Value> parseObject(const std::string& body, const char* target) {
  auto parsed = Plix10::Services::parseJsonStrict(body);
  if (!parsed) return parsed.error();
  if (!parsed->isObject())
    return Plix10::Services::jsonUnmarshalError(*parsed, std::string("Go value of type ") + target);
  return parsed;
}

// A member read into a text; absent or null leaves it empty.
Error readText(const Json::Value& object, const char* name, const char* target, std::string& into) {
  // Lookup on a const Json::Value adds nothing for a missing name; it yields a null value, so
  // absent and explicit null take the same path below.
  const Json::Value& member = object[name];
  if (member.isNull()) return {};
  if (!member.isString())
    return Plix10::Services::jsonUnmarshalError(
        member, std::string("Go struct field ") + target + "." + name + " of type string");
  into = member.asString();
  return {};
}

// A member read into a 64-bit integer: a number with a fraction or out of
// range fails the whole answer.
Error readInt64(const Json::Value& object, const char* name, const char* target, int64_t& into) {
  const Json::Value& member = object[name];
  if (member.isNull()) return {};
  // Written with a fraction or an exponent the number is a real one, even
  // when its value is whole.
  const bool integer = member.type() == Json::intValue || (member.type() == Json::uintValue && member.isInt64());
  // For example 60 passes, while 60.0 is refused as a real number, and 9223372036854775808, one
  // above the int64 maximum, is refused because isInt64 is false.
  if (!integer)
    return Plix10::Services::jsonUnmarshalError(
        member, std::string("Go struct field ") + target + "." + name + " of type int64");
  into = member.asInt64();
  return {};
}

// The four members are taken from the object that is passed in, not from a nested one. target is
// the outermost record's name, so an error names the answer that was really being decoded.
Error readTimeouts(const Json::Value& object, const char* target, TimeoutResponse& into) {
  if (Error e = readInt64(object, "connection_ttl", target, into.ConnectionTTL)) return e;
  if (Error e = readText(object, "mqtt_url", target, into.MqttURL)) return e;
  if (Error e = readInt64(object, "next_connection", target, into.NextConnection)) return e;
  return readInt64(object, "next_timeout_update", target, into.NextTimeoutUpdate);
}

// Token and time-outs lie side by side in the JSON although Timeouts is a nested struct here;
// hence the same object is handed on.
Error readCreds(const Json::Value& object, const char* target, CredsUpdateResponse& into) {
  if (Error e = readText(object, "token", target, into.Token)) return e;
  return readTimeouts(object, target, into.Timeouts);
}

MaskValue::Field field(const char* name, std::string value) { return {name, MaskValue::plain(std::move(value))}; }

// The agent id and the secret stay hidden whatever the masking switch says.
MaskValue::Field hidden(const char* name) { return {name, MaskValue::plain(Helpers::MaskSecret(""))}; }

}  // namespace

// Members are written unconditionally, so an empty text still appears as a member instead of being
// left out. The order of the calls is the order on the wire.
std::string encode(const CredsNewRequest& request) {
  JsonWriter writer;
  writer.beginObject()
      .key("auid")
      .value(request.AUID)
      .key("secret")
      .value(request.Secret)
      .key("version")
      .value(request.Version)
      .key("agent_session_id")
      .value(request.AgentSessionID)
      .endObject();
  return writer.text();
}

std::string encode(const CredsUpdateRequest& request) {
  JsonWriter writer;
  writer.beginObject()
      .key("auid")
      .value(request.AUID)
      .key("secret")
      .value(request.Secret)
      .key("agent_session_id")
      .value(request.AgentSessionID)
      .endObject();
  return writer.text();
}

std::string encode(const TimeoutRequest& request) {
  JsonWriter writer;
  writer.beginObject().key("auid").value(request.AUID).endObject();
  return writer.text();
}

// hidden takes no value at all, so the real AUID and Secret never enter the text being built; only
// Version and AgentSessionID are copied from the request.
std::string maskedForLog(const CredsNewRequest& request) {
  return Helpers::MaskSensitiveFields(
      MaskValue::record("auth.CredsNewRequest", {hidden("AUID"), hidden("Secret"), field("Version", request.Version),
                                                 field("AgentSessionID", request.AgentSessionID)}));
}

std::string maskedForLog(const CredsUpdateRequest& request) {
  return Helpers::MaskSensitiveFields(MaskValue::record(
      "auth.CredsUpdateRequest", {hidden("AUID"), hidden("Secret"), field("AgentSessionID", request.AgentSessionID)}));
}

// The parameter is unnamed because nothing of the request is used: its one member is hidden.
std::string maskedForLog(const TimeoutRequest&) {
  return Helpers::MaskSensitiveFields(MaskValue::record("auth.TimeoutRequest", {hidden("AUID")}));
}

// An empty object decodes successfully into empty texts and zeros, so success does not prove that
// a member was sent. A caller that needs one must check the value itself.
Result<CredsNewResponse> decodeCredsNewResponse(const std::string& body) {
  auto object = parseObject(body, "auth.CredsNewResponse");
  if (!object) return object.error();
  CredsNewResponse response;
  if (Error e = readText(*object, "auid", "CredsNewResponse", response.AUID)) return e;
  if (Error e = readCreds(*object, "CredsNewResponse", response.Creds)) return e;
  return response;
}

Result<CredsUpdateResponse> decodeCredsUpdateResponse(const std::string& body) {
  auto object = parseObject(body, "auth.CredsUpdateResponse");
  if (!object) return object.error();
  CredsUpdateResponse response;
  if (Error e = readCreds(*object, "CredsUpdateResponse", response)) return e;
  return response;
}

Result<TimeoutResponse> decodeTimeoutResponse(const std::string& body) {
  auto object = parseObject(body, "auth.TimeoutResponse");
  if (!object) return object.error();
  TimeoutResponse response;
  if (Error e = readTimeouts(*object, "TimeoutResponse", response)) return e;
  return response;
}

// An answer without error_code gives ErrorCode 0, the same as one that sends 0.
Result<ErrorResponse> decodeErrorResponse(const std::string& body) {
  auto object = parseObject(body, "auth.ErrorResponse");
  if (!object) return object.error();
  ErrorResponse response;
  if (Error e = readInt64(*object, "error_code", "ErrorResponse", response.ErrorCode)) return e;
  if (Error e = readText(*object, "error_description", "ErrorResponse", response.ErrorDescription)) return e;
  return response;
}

}  // namespace Nox::Auth
