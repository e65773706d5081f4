/*
 * Decodes a pushed update level by level, with one FieldReader for each JSON object. The readers
 * of the inner levels run inside callbacks of the outer ones and write to the same error slot. The
 * finished params are moved into the response at the end of their callback.
 */
#include "nox/noxa/client/mqtt/models/update_push.h"

#include "nox/noxa/client/mqtt/models/json_fields.h"

namespace Nox::Mqtt::Models {

Plix10::Services::Result<AppUpdateResponse> appUpdateResponseFromJson(std::string_view json) {
  return decodeRecord<AppUpdateResponse>(json, "AppUpdateResponse",
                                         [&](FieldReader& reader, AppUpdateResponse& response) {
                                           // Handed to the readers of params and update_package,
                                           // so that a failure deep inside them reaches the
                                           // decoding of the whole record.
                                           auto& error = reader.errorSlot();
                                           bool present = false;
                                           reader.nested("params", present, [&](const Json::Value& value) {
                                             // Filled locally first, so the optional stays empty
                                             // unless this callback runs: {"external_id":"x"}
                                             // gives ExternalID "x" and no Params.
                                             AppUpdateParams params;
                                             FieldReader paramsReader(value, json, "AppUpdateParams", error);
                                             // The application fields stand beside update_package,
                                             // so one reader fills the base part of params and
                                             // then goes on to the package.
                                             readApplicationFields(paramsReader, params);
                                             bool packagePresent = false;
                                             paramsReader
                                                 .nested("update_package", packagePresent,
                                                         [&](const Json::Value& package) {
                                                           FieldReader(package, json, "UpdatePackage", error)
                                                               .text("version", params.Package.Version)
                                                               .text("description", params.Package.Description)
                                                               .boolean("is_full", params.Package.IsFull)
                                                               .objectText("meta", params.Package.Meta)
                                                               .raw("instr", params.Package.Instr);
                                                         })
                                                 .text("operation_id", params.OperationID);
                                             response.Params = std::move(params);
                                           });
                                           reader.text("external_id", response.ExternalID);
                                         });
}

}  // namespace Nox::Mqtt::Models
