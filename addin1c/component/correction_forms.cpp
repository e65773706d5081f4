// The correction task's members under FFD 1.1 and 1.2: its lines as the
// receipt's, with the blocks of the receipt around them.
#include <tinyxml2.h>

#include "addin1c/component/document_blocks.h"
#include "addin1c/component/document_steps.h"
#include "addin1c/component/plix1c.h"
#include "addin1c/party_conversions.h"
#include "addin1c/value_conversions.h"

namespace Quen::Component1C::FiscalPrinter {

namespace {

// Under FFD 1.1 the customer comes from the attributes of "Parameters"; a
// phone replaces an e-mail.
Json::Value customerOf110(const tinyxml2::XMLElement* parameters) {
  Json::Value client(Json::objectValue);
  setJsonValue(client, "name", safeAttribute(parameters, "CustomerInfo", ""));
  setJsonValue(client, "vatin", safeAttribute(parameters, "CustomerINN", ""));
  setJsonValue(client, "emailOrPhone", safeAttribute(parameters, "CustomerEmail", ""));
  setJsonValue(client, "emailOrPhone", safeAttribute(parameters, "CustomerPhone", ""));
  return client;
}

}  // namespace

void Plix1C::processCorrection110(const Device& device, Json::Value& task, const tinyxml2::XMLElement* parameters,
                                  const tinyxml2::XMLElement* positions) {
  writeCorrectionForm(device, task, parameters, positions, false);
}

void Plix1C::processCorrection120(const Device& device, Json::Value& task, const tinyxml2::XMLElement* parameters,
                                  const tinyxml2::XMLElement* positions) {
  writeCorrectionForm(device, task, parameters, positions, true);
}

// Adds the version-dependent blocks to a task that already holds the type, the basis and the
// operator; the payments follow in processCorrection(). The order of the append calls is the order
// of the printed lines: positions, additional attribute, user attribute.
void Plix1C::writeCorrectionForm(const Device& device, Json::Value& task, const tinyxml2::XMLElement* parameters,
                                 const tinyxml2::XMLElement* positions, bool ffd12) {
  writeSupplyBlocks(task, parameters);
  // The versions differ for a receipt without customer data: under 1.2 the member is left out,
  // while the other branch always writes it, if need be as an empty object.
  if (ffd12)
    setJsonValue(task, "clientInfo",
                 clientDataToJson(parameters->FirstChildElement("CustomerDetail"),
                                  safeAttribute(parameters, "CustomerEmail", ""),
                                  safeAttribute(parameters, "CustomerPhone", "")));
  else
    task["clientInfo"] = customerOf110(parameters);
  writeCompanyInfo(task, parameters);
  Json::Value items(Json::arrayValue);
  appendPositionItems(device, items, positions);
  appendAdditionalAttribute(items, device.settings, parameters);
  // Writes to the task and not to items, so its place between the two attributes does not affect
  // the order of lines.
  if (ffd12) writeOperationAndIndustry(task, parameters);
  appendUserAttribute(items, device.settings, parameters);
  // With no lines collected the task gets no "items" member at all.
  writeItems(task, items);
}

}  // namespace Quen::Component1C::FiscalPrinter
