// The register's whole state in one list, as libplix_query_data answers
// the status data type: clock, status word, drawer, printer, model, the
// counters of a usable fiscal storage, paper and identity. A failing
// command ends the block with what was appended before it.
#include <cstdint>
#include <string>

#include "driver/capi/libplix10.h"
#include "driver/protocol5/link/quen50_fiscal_printer.h"
#include "driver/protocol5/queries/answer_fields.h"
#include "driver/protocol5/queries/output_list.h"
#include "driver/protocol5/queries/receipt_type.h"
#include "driver/protocol5/queries/status_fields.h"

namespace Plix10::FiscalPrinter::Quen {

using namespace StatusBits;

namespace {

const Utils::Property& appended(const Utils::Properties& out, int id) {
  // Read back the last value of the id: the list may hold the caller's
  // earlier outputs too.
  for (auto it = out.values.rbegin(); it != out.values.rend(); ++it) {
    if ((*it)->id() == id) return **it;
  }
  throw Utils::Exception(6, L"");
}

}  // namespace

void Quen50FiscalPrinter::doGetStatus(Utils::Properties& out) {
  putInteger(out, LIBPLIX_PARAM_OPERATOR_ID, 0);
  putInteger(out, LIBPLIX_PARAM_LOGICAL_NUMBER, 0);
  putDateTime(out, LIBPLIX_PARAM_DATE_TIME, doGetDateTime(true));

  const Status status = doGetStatusBytes();
  const bool fnPresent = (status.flags & kNoFnFlag) == 0;
  const bool fnValid = fnPresent && (status.fatalStatus & kInvalidFnFatal) == 0;
  putBool(out, LIBPLIX_PARAM_FISCAL, (status.flags & kFiscalFlag) != 0);
  putBool(out, LIBPLIX_PARAM_OPERATOR_REGISTERED, (status.flags & kOperatorRegisteredFlag) != 0);
  putBool(out, LIBPLIX_PARAM_FN_FISCAL, fnPresent && (status.flags & kFnNotFiscalFlag) == 0);
  putBool(out, LIBPLIX_PARAM_FN_PRESENT, fnPresent);
  putBool(out, LIBPLIX_PARAM_INVALID_FN, fnPresent && (status.fatalStatus & kInvalidFnFatal) != 0);
  putInteger(out, LIBPLIX_PARAM_SHIFT_STATE, static_cast<uint32_t>(shiftStateOf(status.flags)));
  putBool(out, LIBPLIX_PARAM_CASHDRAWER_OPENED, isDrawerOpened());

  const uint64_t printerStatus = doGetPrinterStatus();
  appendPrinterState(out, printerStatus);

  const std::vector<std::wstring> versions = doGetFirmwareVersions();
  putInteger(out, LIBPLIX_PARAM_MODEL, static_cast<uint32_t>(modelCodeOf(versions)));
  putInteger(out, LIBPLIX_PARAM_MODE, 0);
  putInteger(out, LIBPLIX_PARAM_SUBMODE, 0);
  putInteger(out, LIBPLIX_PARAM_RECEIPT_TYPE, static_cast<uint32_t>(receiptTypeFromDocumentType(status.documentType)));
  putInteger(out, LIBPLIX_PARAM_DOCUMENT_TYPE, status.documentType & 0xFF);

  uint32_t shiftNumber = 0, documentNumber = 0, receiptNumber = 0;
  double receiptSum = 0.0;
  // Without a usable storage the register has no documents to count.
  if (fnValid) {
    doGetCounters(&shiftNumber, &documentNumber, &receiptNumber);
    putInteger(out, LIBPLIX_PARAM_RECEIPT_NUMBER, receiptNumber);
    putInteger(out, LIBPLIX_PARAM_DOCUMENT_NUMBER, documentNumber);
    putInteger(out, LIBPLIX_PARAM_SHIFT_NUMBER, shiftNumber);
    receiptSum = openReceiptSum(queryFiscal('1', '3'), status.availableOperations);
  } else {
    putInteger(out, LIBPLIX_PARAM_RECEIPT_NUMBER, 0);
    putInteger(out, LIBPLIX_PARAM_DOCUMENT_NUMBER, 0);
    putInteger(out, LIBPLIX_PARAM_SHIFT_NUMBER, 0);
  }
  putDouble(out, LIBPLIX_PARAM_RECEIPT_SUM, receiptSum);

  const PaperInfo paper = getPaperInfo(-1);
  putInteger(out, LIBPLIX_PARAM_RECEIPT_LINE_LENGTH, static_cast<uint32_t>(paper.lineLength));
  putInteger(out, LIBPLIX_PARAM_RECEIPT_LINE_LENGTH_PIX, static_cast<uint32_t>(paper.lineWidth));

  const DeviceIdInfo identity = doGetDeviceInfo();
  putString(out, LIBPLIX_PARAM_MODEL_NAME, identity.modelName);
  putString(out, LIBPLIX_PARAM_SERIAL_NUMBER, identity.serialNumber);
  putString(out, LIBPLIX_PARAM_UNIT_VERSION, firmwareVersionOf(versions));
  putBool(out, LIBPLIX_PARAM_PRINTER_CONNECTION_LOST, false);
  putBool(out, LIBPLIX_PARAM_PRINTER_ERROR, false);
  putBool(out, LIBPLIX_PARAM_CUT_ERROR, (printerStatus & kCutterError) != 0);
  putBool(out, LIBPLIX_PARAM_PRINTER_OVERHEAT, (printerStatus & kOverheated) != 0);
  putBool(out, LIBPLIX_PARAM_BLOCKED, status.fatalStatus != 0);

  AssistantCache& cache = assistantCache();
  cache.setFiscal(appended(out, LIBPLIX_PARAM_FISCAL).asBool());
  cache.setFnFiscal(appended(out, LIBPLIX_PARAM_FN_FISCAL).asBool());
  cache.setSerialNumber(appended(out, LIBPLIX_PARAM_SERIAL_NUMBER).asString());
  cache.setRealModel(static_cast<int>(appended(out, LIBPLIX_PARAM_MODEL).asInteger()));
  cache.setFirmware(appended(out, LIBPLIX_PARAM_UNIT_VERSION).asString());
}

}  // namespace Plix10::FiscalPrinter::Quen
