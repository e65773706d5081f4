/*
 * Encodes the registration and verification messages and decodes their answers. Two templates
 * write the envelopes, one for requests and one for answers, and take a callback that adds the
 * members of one element. Decoding goes the other way through FieldReader, with the element
 * readers sharing the outer error slot, so one bad element fails the whole answer. Answers can be
 * both written and read here, requests only written.
 */
#include "nox/noxa/client/mqtt/models/registration.h"

#include "nox/noxa/client/mqtt/models/json_fields.h"
#include "services/platform/json_writer.h"

namespace Nox::Mqtt::Models {

using Plix10::Services::JsonWriter;
using Plix10::Services::Result;

namespace {

// Leaves out the key together with the value, so a reader sees a missing member and keeps its
// field empty.
void optionalText(JsonWriter& writer, const char* key, const std::string& value) {
  if (!value.empty()) writer.key(key).value(value);
}

// {"params":{"applications":[each]}}
template <class T, class Write>
std::string applicationsRequest(const std::vector<T>& applications, Write write) {
  // write runs between beginObject and endObject, so it must add just key and value pairs and
  // leave the nesting as it found it. No applications give {"params":{"applications":[]}}.
  JsonWriter writer;
  writer.beginObject().key("params").beginObject().key("applications").beginArray();
  for (const auto& application : applications) {
    writer.beginObject();
    write(writer, application);
    writer.endObject();
  }
  // Closes the list, then "params", then the root.
  writer.endArray().endObject().endObject();
  return writer.text();
}

// {"result":[each],"error":...}
template <class T, class Write>
std::string resultAnswer(const std::vector<T>& results, const std::string& error, Write write) {
  // "result" is written even when there is nothing in it: an error alone gives
  // {"result":[],"error":"boom"}, which the decoders below read back as an empty list with that
  // error.
  JsonWriter writer;
  writer.beginObject().key("result").beginArray();
  for (const auto& result : results) {
    writer.beginObject();
    write(writer, result);
    writer.endObject();
  }
  writer.endArray();
  optionalText(writer, "error", error);
  writer.endObject();
  return writer.text();
}

}  // namespace

// The members go out in the order of these calls, and the tests compare that text literally.
std::string toJson(const AppRegRequest& request) {
  return applicationsRequest(request.Applications, [](JsonWriter& writer, const ApplicationReg& application) {
    writer.key("temporary_id")
        .value(application.TemporaryID)
        .key("name")
        .value(application.Name)
        .key("vendor")
        .value(application.Vendor)
        .key("version")
        .value(application.Version);
  });
}

std::string toJson(const AppVerifyRequest& request) {
  return applicationsRequest(request.Applications, [](JsonWriter& writer, const ApplicationVerify& application) {
    writer.key("id").value(application.ID).key("secret").value(application.Secret);
  });
}

// A result with TemporaryID temp_1 and ID A7 becomes {"temporary_id":"temp_1","id":"A7"}; with an
// empty ID and an error, "error" takes the place of "id".
std::string toJson(const AppRegResponse& response) {
  return resultAnswer(response.Result, response.Error, [](JsonWriter& writer, const RegResult& result) {
    writer.key("temporary_id").value(result.TemporaryID);
    optionalText(writer, "id", result.ID);
    optionalText(writer, "error", result.Error);
  });
}

std::string toJson(const AppVerifyResponse& response) {
  return resultAnswer(response.Result, response.Error, [](JsonWriter& writer, const VerifyResult& result) {
    // AppUID travels as "application" here, not "appuid"; appVerifyResponseFromJson reads the same
    // key, so the two must change together.
    writer.key("application").value(result.AppUID);
    optionalText(writer, "error", result.Error);
  });
}

Result<AppRegResponse> appRegResponseFromJson(std::string_view json) {
  return decodeRecord<AppRegResponse>(json, "AppRegResponse", [&](FieldReader& reader, AppRegResponse& response) {
    // Taken by reference: a copy would keep the element errors from decodeRecord, which checks its
    // own slot after reading.
    Plix10::Services::Error& error = reader.errorSlot();
    reader.list("result", [&](const Json::Value& element) {
      RegResult result;
      // The element reader gets the full json, not the element's text, because value offsets count
      // from the start of the payload. Its type name appears in the error, as in "RegResult.id".
      FieldReader(element, json, "RegResult", error)
          .text("temporary_id", result.TemporaryID)
          .text("id", result.ID)
          .text("error", result.Error);
      // Also reached after a refused element, but harmless: decodeRecord then returns the error
      // and drops the record.
      response.Result.push_back(std::move(result));
    });
    // Does nothing once an element was refused, so the first error is the one reported.
    reader.text("error", response.Error);
  });
}

Result<AppVerifyResponse> appVerifyResponseFromJson(std::string_view json) {
  return decodeRecord<AppVerifyResponse>(json, "AppVerifyResponse",
                                         [&](FieldReader& reader, AppVerifyResponse& response) {
                                           Plix10::Services::Error& error = reader.errorSlot();
                                           // An absent or null "result" never calls this, and the
                                           // list stays empty without an error.
                                           reader.list("result", [&](const Json::Value& element) {
                                             VerifyResult result;
                                             FieldReader(element, json, "VerifyResult", error)
                                                 .text("application", result.AppUID)
                                                 .text("error", result.Error);
                                             response.Result.push_back(std::move(result));
                                           });
                                           reader.text("error", response.Error);
                                         });
}

}  // namespace Nox::Mqtt::Models
