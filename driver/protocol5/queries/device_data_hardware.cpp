// Data types of the register's hardware: print-head and cutter resources,
// power, temperatures, the network module and the microcontroller. Most
// are system-channel questions "1" of 0x22 0x31 with a number field.
#include <algorithm>

#include "driver/capi/libplix10.h"
#include "driver/params/array_property.h"
#include "driver/protocol5/queries/answer_fields.h"
#include "driver/protocol5/queries/device_data_request.h"
#include "driver/protocol5/queries/output_list.h"
#include "driver/utils/conversions.h"
#include "driver/utils/string_utils.h"

namespace Plix10::FiscalPrinter::Quen {

namespace {

// The question travels as decimal text in a single field. The answer comes back unchecked, so a
// caller has to make sure a field is there before it reads one.
Fields askHardware(Quen50FiscalPrinter& device, const char* what) {
  return device.querySystem(0x22, 0x31, {Utils::CmdBuf::fromString(what)});
}

// The check comes first because the index below reads the list directly; a short answer ends in
// error 5.
Utils::Number decimalField(const Fields& answer, size_t index) {
  requireFields(answer, index + 1);
  return Utils::Number::fromString(answer[index].asCString());
}

// The register reports millivolts.
double volts(const Fields& answer) { return (decimalField(answer, 0) / Utils::Number(1000)).toDouble(); }

// A missing field is error 5, text that is no number is 0.
uint32_t cp866Number(const Fields& answer, size_t index) {
  return Utils::StringUtils::fromWString<uint32_t>(textField(answer, index, Utils::Encodings::Cp866));
}

// Works on a copy, as the answer is const. Bytes 01 02 03 come out as 03 02 01.
Utils::CmdBuf reversed(const Utils::CmdBuf& field) {
  Utils::CmdBuf bytes(field);
  std::reverse(bytes.begin(), bytes.end());
  return bytes;
}

// Does not check the index: callers test the size of the answer first. Values past 32 bits keep
// their low half, so "4294967297" gives 1, where reading it straight as 32 bits would give 0.
uint32_t wideNumber(const Fields& answer, size_t index) {
  // Sizes come as 64-bit text; the parameters hold 32 bits.
  return static_cast<uint32_t>(
      Utils::StringUtils::fromWString<uint64_t>(answer[index].asString(Utils::Encodings::Utf8)));
}

}  // namespace

void queryCutterResource(Quen50FiscalPrinter& device, const DeviceDataRequest& request, Utils::Properties& out) {
  const uint32_t counter = required(request.counterType, LIBPLIX_PARAM_COUNTER_TYPE);
  const Fields answer = device.queryFiscal('r', '1');
  // The one answer to "r1" serves three queries: fields 0 and 1 are the print head, 2 and 3 the
  // cutter, 4 to 6 the tape. In each pair the resettable counter comes first. Any counter type
  // other than LIBPLIX_CT_RESETTABLE reads the running total.
  putInteger(out, LIBPLIX_PARAM_COUNT, cp866Number(answer, counter == LIBPLIX_CT_RESETTABLE ? 2 : 3));
}

void queryThermalResource(Quen50FiscalPrinter& device, const DeviceDataRequest& request, Utils::Properties& out) {
  const uint32_t counter = required(request.counterType, LIBPLIX_PARAM_COUNTER_TYPE);
  const Fields answer = device.queryFiscal('r', '1');
  putInteger(out, LIBPLIX_PARAM_COUNT, cp866Number(answer, counter == LIBPLIX_CT_RESETTABLE ? 0 : 1));
}

void queryTapePathLength(Quen50FiscalPrinter& device, const DeviceDataRequest& request, Utils::Properties& out) {
  const uint32_t entity = required(request.printEntityType, LIBPLIX_PARAM_PRINT_ENTITY_TYPE);
  const Fields answer = device.queryFiscal('r', '1');
  size_t index = 0;
  // Unlike the two queries above, an unknown selector is refused here instead of falling back to a
  // default field.
  switch (entity) {
    case LIBPLIX_PET_STRINGS:
      index = 4;
      break;
    case LIBPLIX_PET_PICTURES:
      index = 5;
      break;
    case LIBPLIX_PET_FISCAL_DOCUMENT:
      index = 6;
      break;
    default:
      throw Utils::Exception(LIBPLIX_ERROR_NOT_SUPPORTED, L"");
  }
  // Older firmware does not count the tape; it cannot answer this.
  if (answer.size() <= index) throw Utils::Exception(LIBPLIX_ERROR_NOT_SUPPORTED, L"");
  putInteger(out, LIBPLIX_PARAM_RECEIPT_TAPE_PATH_LENGTH, cp866Number(answer, index));
}

void queryPowerSource(Quen50FiscalPrinter& device, const DeviceDataRequest& request, Utils::Properties& out) {
  const uint32_t source = required(request.powerSourceType, LIBPLIX_PARAM_POWER_SOURCE_TYPE);
  // The battery takes three questions: "3" for the state bits, "5" for the voltage and "7" for the
  // charge. If a later one fails, the outputs already put stay in the list.
  if (source == LIBPLIX_PST_BATTERY) {
    const Fields state = askHardware(device, "3");
    requireFields(state, 1);
    const uint32_t bits = Utils::StringUtils::fromWString<uint32_t>(state[0].asString(Utils::Encodings::Utf8));
    putBool(out, LIBPLIX_PARAM_USE_BATTERY, (bits & 1u) != 0);
    putBool(out, LIBPLIX_PARAM_BATTERY_CHARGING, (bits & 2u) != 0);
    // This bit has the opposite sense to the other two: set, it means no printing on battery.
    // State 3 therefore gives in use, charging and able to print.
    putBool(out, LIBPLIX_PARAM_CAN_PRINT_WHILE_ON_BATTERY, (bits & 4u) == 0);
    putDouble(out, LIBPLIX_PARAM_VOLTAGE, volts(askHardware(device, "5")));
    putInteger(out, LIBPLIX_PARAM_BATTERY_CHARGE, numberField(askHardware(device, "7"), 0));
    return;
  }
  // The clock battery has a voltage only; the two flags are fixed and are not asked of the
  // register. An answer of 3012 is put as 3.012.
  if (source == LIBPLIX_PST_RTC_BATTERY) {
    putDouble(out, LIBPLIX_PARAM_VOLTAGE, volts(askHardware(device, "2")));
    putBool(out, LIBPLIX_PARAM_USE_BATTERY, false);
    putBool(out, LIBPLIX_PARAM_CAN_PRINT_WHILE_ON_BATTERY, true);
    return;
  }
  // Every other source counts as the mains supply.
  putDouble(out, LIBPLIX_PARAM_VOLTAGE, volts(askHardware(device, "4")));
  putBool(out, LIBPLIX_PARAM_CAN_PRINT_WHILE_ON_BATTERY, true);
}

void queryPrinterTemperature(Quen50FiscalPrinter& device, const DeviceDataRequest&, Utils::Properties& out) {
  // Taken as it comes, without the division by 1000 that voltages need.
  putDouble(out, LIBPLIX_PARAM_PRINTER_TEMPERATURE, decimalField(askHardware(device, "6"), 0).toDouble());
}

void queryMcuTemperature(Quen50FiscalPrinter& device, const DeviceDataRequest&, Utils::Properties& out) {
  putDouble(out, LIBPLIX_PARAM_MCU_TEMPERATURE, decimalField(askHardware(device, "14"), 0).toDouble());
}

void queryMacAddress(Quen50FiscalPrinter& device, const DeviceDataRequest&, Utils::Properties& out) {
  const Fields answer = askHardware(device, "8");
  requireFields(answer, 1);
  auto mac = std::make_unique<Utils::MACProperty>(LIBPLIX_PARAM_MAC_ADDRESS, answer[0], true, false);
  // Has to be read before the next line: moving the pointer into the list leaves mac null.
  const std::wstring text = mac->asString();
  out.append(std::move(mac));
  // Comes last, so an answer without fields raises its error before the cached address is touched.
  device.assistantCache().setMac(text);
}

void queryDeviceUptime(Quen50FiscalPrinter& device, const DeviceDataRequest&, Utils::Properties& out) {
  const Fields answer = device.querySystem(0x22, 0x40);
  putInteger(out, LIBPLIX_PARAM_DEVICE_UPTIME, static_cast<uint32_t>(decimalField(answer, 0).toInt32()));
}

void queryMcuInfo(Quen50FiscalPrinter& device, const DeviceDataRequest&, Utils::Properties& out) {
  // The register keeps the identifiers least significant byte first.
  if (const Fields answer = askHardware(device, "11"); !answer.empty()) {
    putBytes(out, LIBPLIX_PARAM_MCU_SN, reversed(answer[0]));
  }
  if (const Fields answer = askHardware(device, "12"); !answer.empty()) {
    putBytes(out, LIBPLIX_PARAM_MCU_PART_ID, reversed(answer[0]));
  }
  if (const Fields answer = askHardware(device, "13"); !answer.empty()) {
    putString(out, LIBPLIX_PARAM_MCU_PART_NAME, answer[0].asString(Utils::Encodings::Cp866));
  }
  if (const Fields answer = askHardware(device, "15"); !answer.empty()) {
    putString(out, LIBPLIX_PARAM_PRINTER_DRIVER_NAME, answer[0].asString(Utils::Encodings::Cp866));
  }
  // All three fields or none: the size test covers the two unchecked wideNumber calls and the name
  // between them. A shorter answer leaves out the whole group.
  if (const Fields answer = device.querySystem('+', 'J'); answer.size() >= 3) {
    putInteger(out, LIBPLIX_PARAM_DATAFLASH_JEDEC_ID, wideNumber(answer, 0));
    putString(out, LIBPLIX_PARAM_DATAFLASH_NAME, answer[1].asString(Utils::Encodings::Cp866));
    putInteger(out, LIBPLIX_PARAM_DATAFLASH_SIZE, wideNumber(answer, 2));
  }
  // The same rule with two fields, the name first and the size second.
  if (const Fields answer = device.querySystem('+', 'K'); answer.size() >= 2) {
    putString(out, LIBPLIX_PARAM_FRAM_EEPROM_NAME, answer[0].asString(Utils::Encodings::Cp866));
    putInteger(out, LIBPLIX_PARAM_FRAM_EEPROM_SIZE, wideNumber(answer, 1));
  }
}

void queryModuleAddress(Quen50FiscalPrinter& device, const DeviceDataRequest&, Utils::Properties& out) {
  const std::wstring text = textField(askHardware(device, "10"), 0);
  const std::vector<std::wstring> parts = Utils::StringUtils::split(text, L".", true);
  // "12.34" is segment 12 and module 34. Any other number of parts is an invalid address, whereas
  // an answer with no field at all has already failed with error 5.
  if (parts.size() != 2) throw Utils::Exception(LIBPLIX_ERROR_INVALID_MODULE_ADDRESS, L"");
  // Only the number of parts is checked: a part that is no number is put as 0.
  putInteger(out, LIBPLIX_PARAM_SEGMENT_ADDRESS, Utils::StringUtils::fromWString<uint32_t>(parts[0]));
  putInteger(out, LIBPLIX_PARAM_MODULE_ADDRESS, Utils::StringUtils::fromWString<uint32_t>(parts[1]));
}

}  // namespace Plix10::FiscalPrinter::Quen
