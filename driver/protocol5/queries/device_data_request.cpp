/*
 * Answers a device data query by turning the input list into a typed request, looking up the
 * handler of its data type in a table and running it with the printer, the request and the output
 * list. A data type without a row is not an error here: it goes to the settings pattern's register
 * reader with the same arguments. Selectors are collected without judging whether the data type
 * needs them; a handler that does need one calls required, which throws when it is absent.
 */
#include "driver/protocol5/queries/device_data_request.h"

#include "driver/capi/libplix10.h"
#include "driver/utils/exception.h"

namespace Plix10::FiscalPrinter::Quen {

namespace {

// Ties a data type to its handler. A new handler is reached only once it has a row in the table
// below; until then its type falls through to the pattern registers.
struct DataTypeRow {
  uint16_t dataType;
  DeviceDataBranch branch;
};

// Every data type the device answers itself; the rest are registers of
// the settings pattern.
constexpr DataTypeRow kBranches[] = {
    {LIBPLIX_DT_STATUS, queryStatus},
    {LIBPLIX_DT_CASH_SUM, queryCashSum},
    {LIBPLIX_DT_UNIT_VERSION, queryUnitVersion},
    {LIBPLIX_DT_PAYMENT_SUM, queryPaymentSum},
    {LIBPLIX_DT_CASHIN_SUM, queryCashInSum},
    {LIBPLIX_DT_CASHIN_COUNT, queryCashInCount},
    {LIBPLIX_DT_CASHOUT_SUM, queryCashOutSum},
    {LIBPLIX_DT_CASHOUT_COUNT, queryCashOutCount},
    {LIBPLIX_DT_DATE_TIME, queryDateTime},
    {LIBPLIX_DT_SHIFT_STATE, queryShiftState},
    {LIBPLIX_DT_RECEIPT_STATE, queryReceiptState},
    {LIBPLIX_DT_SERIAL_NUMBER, querySerialNumber},
    {LIBPLIX_DT_MODEL_INFO, queryModelInfo},
    {LIBPLIX_DT_RECEIPT_LINE_LENGTH, queryReceiptLineLength},
    {LIBPLIX_DT_CUTTER_RESOURCE, queryCutterResource},
    {LIBPLIX_DT_TERMAL_RESOURCE, queryThermalResource},
    {LIBPLIX_DT_SHIFT_TAX_SUM, queryShiftTaxSum},
    {LIBPLIX_DT_RECEIPT_TAX_SUM, queryReceiptTaxSum},
    {LIBPLIX_DT_NON_NULLABLE_SUM, queryNonNullableSum},
    {LIBPLIX_DT_RECEIPT_COUNT, queryReceiptCount},
    {LIBPLIX_DT_CANCELLATION_COUNT_ALL, queryCancellationCount},
    {LIBPLIX_DT_CANCELLATION_SUM_ALL, queryCancellationSum},
    {LIBPLIX_DT_POWER_SOURCE_STATE, queryPowerSource},
    {LIBPLIX_DT_PRINTER_TEMPERATURE, queryPrinterTemperature},
    {LIBPLIX_DT_FATAL_STATUS, queryFatalStatus},
    {LIBPLIX_DT_MAC_ADDRESS, queryMacAddress},
    {LIBPLIX_DT_DEVICE_UPTIME, queryDeviceUptime},
    {LIBPLIX_DT_LAST_SENT_OFD_DOCUMENT_DATE_TIME, queryLastSentOfdDocument},
    {LIBPLIX_DT_SHORT_STATUS, queryShortStatus},
    {LIBPLIX_DT_PICTURES_ARRAY_INFO, queryPicturesArrayInfo},
    {LIBPLIX_DT_ETHERNET_INFO, queryEthernetInfo},
    {LIBPLIX_DT_SCRIPTS_INFO, queryScriptsInfo},
    {LIBPLIX_DT_SHIFT_TOTALS, queryShiftTotals},
    {LIBPLIX_DT_WIFI_INFO, queryWifiInfo},
    {LIBPLIX_DT_FONT_INFO, queryFontInfo},
    {LIBPLIX_DT_LAST_SENT_ISM_NOTICE_DATE_TIME, queryLastSentIsmNotice},
    {LIBPLIX_DT_MCU_INFO, queryMcuInfo},
    {LIBPLIX_DT_MODULE_ADDRESS, queryModuleAddress},
    {LIBPLIX_DT_CACHE_REQUISITES, queryCacheRequisites},
    {LIBPLIX_DT_DEPARTMENT_SUM, queryDepartmentSum},
    {LIBPLIX_DT_MCU_TEMPERATURE, queryMcuTemperature},
    {LIBPLIX_DT_AVAILABLE_OPERATIONS, queryAvailableOperations},
    {LIBPLIX_DT_PATTERN_PARAMETERS, queryPatternParameters},
    {LIBPLIX_DT_RECEIPT_TAPE_PATH_LENGTH, queryTapePathLength},
};

// Overwrites the selector on each match, so the last value in the list wins: fonts 1 and then 3
// leave 3. A property with another id leaves the selector as it was, and one that is never matched
// stays empty.
void keep(const Utils::Property& value, int id, std::optional<uint32_t>& selector) {
  if (value.id() == id) selector = value.asInteger();
}

}  // namespace

DeviceDataRequest DeviceDataRequest::read(const Utils::Properties& in) {
  DeviceDataRequest request;
  // Each property is tried against every selector id, and ids that match none of them are passed
  // over without an error.
  for (const Utils::Property* value : in) {
    keep(*value, LIBPLIX_PARAM_UNIT_TYPE, request.unitType);
    keep(*value, LIBPLIX_PARAM_COUNTER_TYPE, request.counterType);
    keep(*value, LIBPLIX_PARAM_POWER_SOURCE_TYPE, request.powerSourceType);
    keep(*value, LIBPLIX_PARAM_FONT, request.font);
    keep(*value, LIBPLIX_PARAM_SCRIPT_NUMBER, request.scriptNumber);
    keep(*value, LIBPLIX_PARAM_PRINT_ENTITY_TYPE, request.printEntityType);
    keep(*value, LIBPLIX_PARAM_RECEIPT_TYPE, request.receiptType);
    keep(*value, LIBPLIX_PARAM_PAYMENT_TYPE, request.paymentType);
    keep(*value, LIBPLIX_PARAM_TAX_TYPE, request.taxType);
    keep(*value, LIBPLIX_PARAM_DEPARTMENT, request.department);
  }
  // The first data type id of the list decides, as the handle's lookup does.
  const Utils::Property* first = in.get(LIBPLIX_PARAM_DATA_TYPE);
  // Selectors alone do not make a request: without a data type the call ends here and no handler
  // runs.
  if (first == nullptr) throw Utils::NoRequiredParamException(LIBPLIX_PARAM_DATA_TYPE);
  // Cuts the id to the width of the table's key. An input of 65537 therefore asks for data type 1.
  request.dataType = static_cast<uint16_t>(first->asInteger() & 0xFFFF);
  return request;
}

// Tests for presence, not for value, so a selector given as 0 passes and is returned as 0.
uint32_t required(const std::optional<uint32_t>& selector, int paramId) {
  if (!selector) throw Utils::NoRequiredParamException(paramId);
  return *selector;
}

// Scans the table from the top and returns the first match. Null is a regular result that the
// caller must test before calling through it.
DeviceDataBranch deviceDataBranch(uint16_t dataType) {
  for (const DataTypeRow& row : kBranches) {
    if (row.dataType == dataType) return row.branch;
  }
  return nullptr;
}

void Quen50FiscalPrinter::queryDeviceData(const Utils::Properties& in, Utils::Properties& out,
                                          const Utils::Properties&) {
  const DeviceDataRequest request = DeviceDataRequest::read(in);
  const DeviceDataBranch branch = deviceDataBranch(request.dataType);
  if (branch) {
    // Handlers append to the list as they go, so when one throws midway the outputs it has already
    // put stay in the list.
    branch(*this, request, out);
  } else {
    readPatternRegister(*this, request, out);
  }
}

}  // namespace Plix10::FiscalPrinter::Quen
