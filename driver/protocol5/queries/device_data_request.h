// One libplix_query_data request as the device reads it: the data type cut
// to 16 bits and the selectors the data types may need, each the last of
// its id in the input list.
#pragma once

#include <cstdint>
#include <optional>

#include "driver/params/properties.h"
#include "driver/protocol5/link/quen50_fiscal_printer.h"

namespace Plix10::FiscalPrinter::Quen {

// Filled by read and then handed as const to a single handler. The selectors are optional so that
// a parameter that was not given can be told from one given as 0.
struct DeviceDataRequest {
  // Has the same width as the key of the handler table, against which it is compared directly.
  uint16_t dataType = 0;
  // Needed by queryUnitVersion, which throws without it.
  std::optional<uint32_t> unitType;
  std::optional<uint32_t> counterType;
  std::optional<uint32_t> powerSourceType;
  // Needed by queryFontInfo, which passes it on as an int to the paper query.
  std::optional<uint32_t> font;
  // May be missing: queryScriptsInfo then sends a different command instead of throwing.
  std::optional<uint32_t> scriptNumber;
  std::optional<uint32_t> printEntityType;
  std::optional<uint32_t> receiptType;
  std::optional<uint32_t> paymentType;
  std::optional<uint32_t> taxType;
  std::optional<uint32_t> department;

  // Error 8 naming LIBPLIX_PARAM_DATA_TYPE when the list has none.
  static DeviceDataRequest read(const Utils::Properties& in);
};

// The selector's value, or error 8 naming the parameter.
uint32_t required(const std::optional<uint32_t>& selector, int paramId);

// One data type's reading: appends its outputs to the list.
using DeviceDataBranch = void (*)(Quen50FiscalPrinter& device, const DeviceDataRequest& request,
                                  Utils::Properties& out);

// The branch of a data type; null for a type without one, which the
// settings pattern's registers serve.
DeviceDataBranch deviceDataBranch(uint16_t dataType);
// Shares the handlers' signature but has no row in the table. queryDeviceData calls it when
// deviceDataBranch returns null, and the data type in the request tells it what was asked for.
void readPatternRegister(Quen50FiscalPrinter& device, const DeviceDataRequest& request, Utils::Properties& out);

// Device data branches, by the part of the register they read.
void queryStatus(Quen50FiscalPrinter&, const DeviceDataRequest&, Utils::Properties&);
// Requires the unit type. The control unit's version comes from a system command, those of the
// firmware, templates, configuration and boot units from doGetFirmwareVersion; another unit type
// throws.
void queryUnitVersion(Quen50FiscalPrinter&, const DeviceDataRequest&, Utils::Properties&);
void queryDateTime(Quen50FiscalPrinter&, const DeviceDataRequest&, Utils::Properties&);
// The date it puts is the moment the shift expires, and it is missing when the shift is closed.
void queryShiftState(Quen50FiscalPrinter&, const DeviceDataRequest&, Utils::Properties&);
// Combines the status bytes, the counters and the receipt sums, which are read from the register
// one after another.
void queryReceiptState(Quen50FiscalPrinter&, const DeviceDataRequest&, Utils::Properties&);
void querySerialNumber(Quen50FiscalPrinter&, const DeviceDataRequest&, Utils::Properties&);
void queryModelInfo(Quen50FiscalPrinter&, const DeviceDataRequest&, Utils::Properties&);
// Uses no selector: it asks the paper query with -1 where queryFontInfo gives the caller's font.
void queryReceiptLineLength(Quen50FiscalPrinter&, const DeviceDataRequest&, Utils::Properties&);
void queryFontInfo(Quen50FiscalPrinter&, const DeviceDataRequest&, Utils::Properties&);
// Reports the cash drawer and the printer's state, without going through doGetStatus.
void queryShortStatus(Quen50FiscalPrinter&, const DeviceDataRequest&, Utils::Properties&);
// Puts one boolean for each fault it knows, false ones included, so a missing output does not
// stand for a healthy state.
void queryFatalStatus(Quen50FiscalPrinter&, const DeviceDataRequest&, Utils::Properties&);
void queryAvailableOperations(Quen50FiscalPrinter&, const DeviceDataRequest&, Utils::Properties&);
void queryPatternParameters(Quen50FiscalPrinter&, const DeviceDataRequest&, Utils::Properties&);

// The handlers declared from queryStatus on each have a row in the table of
// device_data_request.cpp. A new one needs the declaration here and the row there.
void queryCutterResource(Quen50FiscalPrinter&, const DeviceDataRequest&, Utils::Properties&);
void queryThermalResource(Quen50FiscalPrinter&, const DeviceDataRequest&, Utils::Properties&);
void queryTapePathLength(Quen50FiscalPrinter&, const DeviceDataRequest&, Utils::Properties&);
void queryPowerSource(Quen50FiscalPrinter&, const DeviceDataRequest&, Utils::Properties&);
void queryPrinterTemperature(Quen50FiscalPrinter&, const DeviceDataRequest&, Utils::Properties&);
void queryMcuTemperature(Quen50FiscalPrinter&, const DeviceDataRequest&, Utils::Properties&);
void queryMacAddress(Quen50FiscalPrinter&, const DeviceDataRequest&, Utils::Properties&);
void queryDeviceUptime(Quen50FiscalPrinter&, const DeviceDataRequest&, Utils::Properties&);
void queryMcuInfo(Quen50FiscalPrinter&, const DeviceDataRequest&, Utils::Properties&);
void queryModuleAddress(Quen50FiscalPrinter&, const DeviceDataRequest&, Utils::Properties&);

// Throws the not supported error when the answer has fewer than seven fields, as does
// queryLastSentIsmNotice.
void queryLastSentOfdDocument(Quen50FiscalPrinter&, const DeviceDataRequest&, Utils::Properties&);
void queryLastSentIsmNotice(Quen50FiscalPrinter&, const DeviceDataRequest&, Utils::Properties&);
// Puts a count of 0, not an error, when the register reports that it has no picture memory.
void queryPicturesArrayInfo(Quen50FiscalPrinter&, const DeviceDataRequest&, Utils::Properties&);
// Gives the same six values as queryWifiInfo under its own ids, and adds the DNS outputs when the
// answer carries them.
void queryEthernetInfo(Quen50FiscalPrinter&, const DeviceDataRequest&, Utils::Properties&);
void queryWifiInfo(Quen50FiscalPrinter&, const DeviceDataRequest&, Utils::Properties&);
void queryScriptsInfo(Quen50FiscalPrinter&, const DeviceDataRequest&, Utils::Properties&);
// Can succeed without putting a single output: an answer of fewer than three fields ends it
// quietly, so callers have to check for the values.
void queryCacheRequisites(Quen50FiscalPrinter&, const DeviceDataRequest&, Utils::Properties&);

void queryCashSum(Quen50FiscalPrinter&, const DeviceDataRequest&, Utils::Properties&);
void queryCashInSum(Quen50FiscalPrinter&, const DeviceDataRequest&, Utils::Properties&);
void queryCashInCount(Quen50FiscalPrinter&, const DeviceDataRequest&, Utils::Properties&);
void queryCashOutSum(Quen50FiscalPrinter&, const DeviceDataRequest&, Utils::Properties&);
void queryCashOutCount(Quen50FiscalPrinter&, const DeviceDataRequest&, Utils::Properties&);
void queryNonNullableSum(Quen50FiscalPrinter&, const DeviceDataRequest&, Utils::Properties&);
void queryPaymentSum(Quen50FiscalPrinter&, const DeviceDataRequest&, Utils::Properties&);
void queryShiftTaxSum(Quen50FiscalPrinter&, const DeviceDataRequest&, Utils::Properties&);
void queryReceiptTaxSum(Quen50FiscalPrinter&, const DeviceDataRequest&, Utils::Properties&);
void queryReceiptCount(Quen50FiscalPrinter&, const DeviceDataRequest&, Utils::Properties&);
void queryCancellationCount(Quen50FiscalPrinter&, const DeviceDataRequest&, Utils::Properties&);
void queryCancellationSum(Quen50FiscalPrinter&, const DeviceDataRequest&, Utils::Properties&);
void queryShiftTotals(Quen50FiscalPrinter&, const DeviceDataRequest&, Utils::Properties&);
void queryDepartmentSum(Quen50FiscalPrinter&, const DeviceDataRequest&, Utils::Properties&);

}  // namespace Plix10::FiscalPrinter::Quen
