/*
 * Writes one marking code record as JSON, spreading the check result's bits over named booleans.
 */
#include "addin1c/marking_code_conversion.h"

#include <iterator>

#include "addin1c/value_conversions.h"

namespace Quen::Component1C::FiscalPrinter {

namespace {

// The low five bits of the check result; the bits above carry nothing the
// driver takes.
const char* const kCheckResultBits[] = {"imcCheckFlag", "imcCheckResult", "imcStatusInfo", "imcEstimatedStatusCorrect",
                                        "ecrStandAloneFlag"};

}  // namespace

Json::Value markingCodeToJson(const Marking::MarkingCodes::MarkingItem& item, const std::string& fractionalQuantity) {
  Json::Value result;
  setJsonValue(result, "imcType", item.imcType);
  result["imc"] = item.markingCode;
  result["itemEstimatedStatus"] = item.plannedStatus;
  Json::Value checkResult(Json::objectValue);
  // Shifting an unsigned value is defined for negative results too: -1 becomes all ones, so the
  // five flags read true.
  const unsigned bits = static_cast<unsigned>(item.checkResult);
  // The index in the table is the bit number. For 11, binary 01011, bits 0, 1 and 3 are true and
  // bits 2 and 4 false.
  for (unsigned bit = 0; bit < std::size(kCheckResultBits); ++bit)
    checkResult[kCheckResultBits[bit]] = ((bits >> bit) & 1u) != 0;
  result["itemInfoCheckResult"] = checkResult;
  result["imcModeProcessing"] = item.processingMode;
  // Taken from the argument; the record's own fractionalQuantity is not written.
  setJsonValue(result, "itemFractionalAmount", fractionalQuantity);
  return result;
}

}  // namespace Quen::Component1C::FiscalPrinter
