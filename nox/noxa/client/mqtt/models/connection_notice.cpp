/*
 * Writes the connection notice as JSON text with a streaming writer and decodes the answer to it
 * through FieldReader. Writing cannot be refused, while decoding returns either a whole response
 * or the first error met. The application fields are read by a separate function, so that another
 * decoder can run it on its own reader.
 */
#include "nox/noxa/client/mqtt/models/connection_notice.h"

#include "nox/noxa/client/mqtt/models/json_fields.h"
#include "services/platform/json_writer.h"

namespace Nox::Mqtt::Models {

using Plix10::Services::JsonWriter;

std::string toJson(const AppConnectionInitRequest& request) {
  JsonWriter writer;
  writer.beginObject().key("params").beginObject().key("applications").beginArray();
  for (const auto& application : request.Applications) {
    writer.beginObject()
        .key("appuid")
        .value(application.AppUID)
        .key("name")
        .value(application.Name)
        .key("vendor")
        .value(application.Vendor)
        .key("version")
        .value(application.Version)
        .key("os_family")
        .value(application.OsFamily)
        .key("os_version")
        .value(application.OsVersion)
        .key("os_build_number")
        .value(application.OsBuildNumber)
        .key("os_distro")
        .value(application.OsDistro)
        .key("device_platform")
        .value(application.DevicePlatform)
        .key("device_arch")
        .value(application.DeviceArch);
    // The other members are written even when empty, as "vendor":"" for instance; this one
    // disappears, so a reader has to accept its absence.
    if (!application.DeviceModel.empty()) writer.key("device_model").value(application.DeviceModel);
    writer.endObject();
  }
  // The closing calls must mirror the opening ones: after "device" the second endObject closes
  // "params", which puts "external_id" at the top level beside it.
  writer.endArray()
      .key("agent")
      .beginObject()
      .key("version")
      .value(request.AgentVersion)
      .endObject()
      .key("device")
      .beginObject()
      .key("timezone")
      .value(request.DeviceTimezone)
      .endObject()
      .endObject()
      .key("external_id")
      .value(request.ExternalID)
      .endObject();
  return writer.text();
}

// Members that are missing or null leave the target's fields untouched, so pass a fresh record. A
// failure stays in the reader's error slot for the caller to check.
void readApplicationFields(FieldReader& reader, ApplicationConnectionInit& application) {
  reader.text("appuid", application.AppUID)
      .text("name", application.Name)
      .text("vendor", application.Vendor)
      .text("version", application.Version)
      .text("os_family", application.OsFamily)
      .text("os_version", application.OsVersion)
      .text("os_build_number", application.OsBuildNumber)
      .text("os_distro", application.OsDistro)
      .text("device_platform", application.DevicePlatform)
      .text("device_arch", application.DeviceArch)
      .text("device_model", application.DeviceModel);
}

Plix10::Services::Result<AppConnectionInitResponse> appConnectionInitResponseFromJson(std::string_view json) {
  return decodeRecord<AppConnectionInitResponse>(
      json, "AppConnectionInitResponse", [&](FieldReader& reader, AppConnectionInitResponse& response) {
        // The elements' readers share this slot, so {"result":[{"appuid":7}]} fails the whole
        // answer instead of yielding a result with an empty AppUID.
        auto& error = reader.errorSlot();
        reader.list("result", [&](const Json::Value& element) {
          ConnectionResult result;
          FieldReader(element, json, "ConnectionResult", error)
              .text("appuid", result.AppUID)
              .text("error", result.Error);
          // A null element still adds an empty result, which keeps the positions of the list.
          response.Result.push_back(std::move(result));
        });
        reader.text("error", response.Error).text("external_id", response.ExternalID);
      });
}

}  // namespace Nox::Mqtt::Models
