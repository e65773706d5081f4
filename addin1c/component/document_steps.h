// What the receipt and the correction conversions share: the members every
// receipt task carries, the payments, and the fiscal numbers read back from
// the task's result.
#pragma once
#include <string>

#include <json/json.h>

#include "addin1c/plix10_library.h"

namespace tinyxml2 {
class XMLElement;
}

namespace Quen::Component1C::FiscalPrinter {

// The fiscal numbers of a closed receipt as 1C gets them back.
struct DocumentOutputs {
  unsigned receiptNumber = 0;   // within the shift
  unsigned documentNumber = 0;  // fiscal document number
  unsigned shiftNumber = 0;
  std::string fiscalSign;
  std::string dateTime;  // year-month-dayThh:mm:ss, no zone
  std::string fnsUrl;
  bool notPrinted = false;
};

// "electronically" (also when false), "ignoreNonFiscalPrintErrors", and
// "mergePositions" and "internet" only for the exact text "true".
void writeReceiptFlags(Json::Value& task, const tinyxml2::XMLElement* parameters, bool electronically);
// "salesNotice" when "TimeZone" reads above 0.
void writeSalesNotice(Json::Value& task, const tinyxml2::XMLElement* parameters);
// All five payment kinds in the order of their names, zero sums included.
void writePayments(Json::Value& task, const tinyxml2::XMLElement* payments);
// The receipt's closing items: the additional attribute when "Parameters"
// has one, the user attribute when it has that child; each printed as the
// device's setting says.
void appendAdditionalAttribute(Json::Value& items, const Json::Value& settings, const tinyxml2::XMLElement* parameters);
void appendUserAttribute(Json::Value& items, const Json::Value& settings, const tinyxml2::XMLElement* parameters);
// "companyInfo", with "email" when "SenderEmail" has one, else empty.
void writeCompanyInfo(Json::Value& task, const tinyxml2::XMLElement* parameters);
// The member only when there is at least one item.
void writeItems(Json::Value& task, const Json::Value& items);
// The task run on the handle, and the numbers of its result.
DocumentOutputs runDocument(Plix10Library& lib, void* handle, const Json::Value& task);
// The defaults stand in for whatever the result lacks or cannot give.
DocumentOutputs readDocumentOutputs(const Json::Value& result);

}  // namespace Quen::Component1C::FiscalPrinter
