// Data types of the register's state: the status block and its parts, the
// shift and the open receipt, identity, versions, the paper and what the
// register's settings pattern describes.
#include "driver/capi/libplix10.h"
#include "driver/protocol5/documents/tag_encoding.h"
#include "driver/protocol5/queries/answer_fields.h"
#include "driver/protocol5/queries/device_data_request.h"
#include "driver/protocol5/queries/output_list.h"
#include "driver/protocol5/queries/receipt_type.h"
#include "driver/protocol5/queries/status_fields.h"

namespace Plix10::FiscalPrinter::Quen {

namespace {

// One day in seconds, added to the Unix time at which the shift opened: an opening at 1000 gives
// an expiry at 87400.
constexpr time_t kShiftLifetime = 86400;

// One bit of a register mask, counted from the least significant as 0, and the boolean output that
// reports it.
struct BitRow {
  int bit;
  int paramId;
};

// Bits 14 and 15 have no row, so they are not reported when set. Bit 16 has the value 65536, so
// the mask must not be narrowed to 16 bits on its way here.
constexpr BitRow kFatalBits[] = {
    {0, LIBPLIX_PARAM_NO_SERIAL_NUMBER},
    {1, LIBPLIX_PARAM_RTC_FAULT},
    {2, LIBPLIX_PARAM_SETTINGS_FAULT},
    {3, LIBPLIX_PARAM_COUNTERS_FAULT},
    {4, LIBPLIX_PARAM_USER_MEMORY_FAULT},
    {5, LIBPLIX_PARAM_SERVICE_COUNTERS_FAULT},
    {6, LIBPLIX_PARAM_ATTRIBUTES_FAULT},
    {7, LIBPLIX_PARAM_FN_FAULT},
    {8, LIBPLIX_PARAM_INVALID_FN},
    {9, LIBPLIX_PARAM_HARD_FAULT},
    {10, LIBPLIX_PARAM_MEMORY_MANAGER_FAULT},
    {11, LIBPLIX_PARAM_SCRIPTS_FAULT},
    {12, LIBPLIX_PARAM_WAIT_FOR_REBOOT},
    {13, LIBPLIX_PARAM_UNIVERSAL_COUNTERS_FAULT},
    {16, LIBPLIX_PARAM_COMMODITIES_TABLE_FAULT},
};

// A mask of 9 has bits 0 and 3 set, which gives true for closing and payment and false for the
// other four. Bits above 5 are ignored.
constexpr BitRow kAvailableOperationBits[] = {
    {0, LIBPLIX_PARAM_AVAILABLE_CLOSING},         {1, LIBPLIX_PARAM_AVAILABLE_CANCELLATION},
    {2, LIBPLIX_PARAM_AVAILABLE_POSITION_ADDING}, {3, LIBPLIX_PARAM_AVAILABLE_PAYMENT},
    {4, LIBPLIX_PARAM_AVAILABLE_TOTAL},           {5, LIBPLIX_PARAM_AVAILABLE_ATTRIBUTES_ADDING},
};

// Walks the table, not the mask, so each row yields an output whether its bit is set or clear. The
// table's size is deduced from the array, which lets tables of different length share this code.
// Bit numbers must stay below 32, the width of the shifted value.
template <size_t N>
void putBits(Utils::Properties& out, const BitRow (&rows)[N], uint32_t bits) {
  for (const BitRow& row : rows) putBool(out, row.paramId, (bits >> row.bit) & 1u);
}

// Checks that the field exists before reading it: index 0 needs an answer of at least one field.
time_t deviceDateTime(const Fields& answer, size_t index) {
  requireFields(answer, index + 1);
  return convertDateTimeToUnix(std::string(answer[index].begin(), answer[index].end()), false);
}

// Parses the field's text through Number and gives the double that the sum outputs take.
double decimalOf(const Utils::CmdBuf& field) { return Utils::Number::fromString(field.asCString()).toDouble(); }

}  // namespace

void queryStatus(Quen50FiscalPrinter& device, const DeviceDataRequest&, Utils::Properties& out) {
  device.doGetStatus(out);
}

// Draws on two sources: the control unit is asked with a system command and answered at once,
// while the other units are positions in the firmware version query.
void queryUnitVersion(Quen50FiscalPrinter& device, const DeviceDataRequest& request, Utils::Properties& out) {
  const uint32_t unit = required(request.unitType, LIBPLIX_PARAM_UNIT_TYPE);
  if (unit == LIBPLIX_UT_CONTROL_UNIT) {
    putString(out, LIBPLIX_PARAM_UNIT_VERSION,
              textField(device.querySystem(0x22, 0x31, {Utils::CmdBuf::fromString("1")}), 0));
    return;
  }
  // Holds the position that doGetFirmwareVersion is to read. Each accepted unit sets it, and an
  // unknown one throws, so the initial 0 never reaches the call.
  int field = 0;
  switch (unit) {
    case LIBPLIX_UT_FIRMWARE:
      field = 2;
      break;
    case LIBPLIX_UT_TEMPLATES:
      field = 3;
      break;
    case LIBPLIX_UT_CONFIGURATION:
      field = 4;
      break;
    case LIBPLIX_UT_BOOT:
      field = 5;
      break;
    default:
      throw Utils::Exception(LIBPLIX_ERROR_NOT_SUPPORTED, L"");
  }
  putString(out, LIBPLIX_PARAM_UNIT_VERSION, device.doGetFirmwareVersion(field));
}

void queryDateTime(Quen50FiscalPrinter& device, const DeviceDataRequest&, Utils::Properties& out) {
  putDateTime(out, LIBPLIX_PARAM_DATE_TIME, device.doGetDateTime(false));
}

// The state comes from the status flags and the number from the counters; the null arguments mark
// the two counters not wanted here.
void queryShiftState(Quen50FiscalPrinter& device, const DeviceDataRequest&, Utils::Properties& out) {
  const Quen50FiscalPrinter::Status status = device.doGetStatusBytes();
  uint32_t shiftNumber = 0;
  device.doGetCounters(&shiftNumber, nullptr, nullptr);
  const int state = shiftStateOf(status.flags);
  // The opening time is asked for only when there is a shift to date, in any state but closed. A
  // closed shift thus gives its state and number with no date.
  if (state != LIBPLIX_SS_CLOSED) {
    // "17" answers when the shift opened; it expires a day later.
    putDateTime(out, LIBPLIX_PARAM_DATE_TIME, deviceDateTime(device.queryFiscal('1', '7'), 0) + kShiftLifetime);
  }
  putInteger(out, LIBPLIX_PARAM_SHIFT_STATE, static_cast<uint32_t>(state));
  putInteger(out, LIBPLIX_PARAM_SHIFT_NUMBER, shiftNumber);
}

void queryReceiptState(Quen50FiscalPrinter& device, const DeviceDataRequest&, Utils::Properties& out) {
  // This one status reading serves twice: its document type gives the receipt type, and its
  // operations mask goes into the receipt sum further down.
  const Quen50FiscalPrinter::Status status = device.doGetStatusBytes();
  uint32_t documentNumber = 0, receiptNumber = 0;
  device.doGetCounters(nullptr, &documentNumber, &receiptNumber);
  putInteger(out, LIBPLIX_PARAM_RECEIPT_TYPE, static_cast<uint32_t>(receiptTypeFromDocumentType(status.documentType)));
  putInteger(out, LIBPLIX_PARAM_RECEIPT_NUMBER, receiptNumber);
  putInteger(out, LIBPLIX_PARAM_DOCUMENT_NUMBER, documentNumber);
  // The sums are read after the type and the numbers have been put, so an answer of fewer than
  // three fields throws with those three outputs already in the list.
  const Fields sums = device.queryFiscal('1', '3');
  requireFields(sums, 3);
  // openReceiptSum gets the whole answer and the operations mask, while the remainder and the
  // change are simply fields 1 and 2.
  putDouble(out, LIBPLIX_PARAM_RECEIPT_SUM, openReceiptSum(sums, status.availableOperations));
  putDouble(out, LIBPLIX_PARAM_REMAINDER, decimalOf(sums[1]));
  putDouble(out, LIBPLIX_PARAM_CHANGE, decimalOf(sums[2]));
}

void querySerialNumber(Quen50FiscalPrinter& device, const DeviceDataRequest&, Utils::Properties& out) {
  putString(out, LIBPLIX_PARAM_SERIAL_NUMBER, device.doGetSerial());
}

// Takes the model code and the firmware version from one reading of the versions, and the model's
// name from the device info. All of it is read before the first output, so a failed exchange adds
// nothing to the list.
void queryModelInfo(Quen50FiscalPrinter& device, const DeviceDataRequest&, Utils::Properties& out) {
  const std::vector<std::wstring> versions = device.doGetFirmwareVersions();
  const int modelCode = modelCodeOf(versions);
  const std::wstring firmware = firmwareVersionOf(versions);
  const Quen50FiscalPrinter::DeviceIdInfo identity = device.doGetDeviceInfo();
  putInteger(out, LIBPLIX_PARAM_MODEL, static_cast<uint32_t>(modelCode));
  putString(out, LIBPLIX_PARAM_MODEL_NAME, identity.modelName);
  putString(out, LIBPLIX_PARAM_UNIT_VERSION, firmware);
}

void queryReceiptLineLength(Quen50FiscalPrinter& device, const DeviceDataRequest&, Utils::Properties& out) {
  // -1 stands in place of a font number, as this data type has no font selector.
  const Quen50FiscalPrinter::PaperInfo paper = device.getPaperInfo(-1);
  putInteger(out, LIBPLIX_PARAM_RECEIPT_LINE_LENGTH_PIX, static_cast<uint32_t>(paper.lineWidth));
  putInteger(out, LIBPLIX_PARAM_RECEIPT_LINE_LENGTH, static_cast<uint32_t>(paper.lineLength));
}

void queryFontInfo(Quen50FiscalPrinter& device, const DeviceDataRequest& request, Utils::Properties& out) {
  // Checked first, so a request without a font fails before the printer is asked.
  const uint32_t font = required(request.font, LIBPLIX_PARAM_FONT);
  const Quen50FiscalPrinter::PaperInfo paper = device.getPaperInfo(static_cast<int>(font));
  putInteger(out, LIBPLIX_PARAM_RECEIPT_LINE_LENGTH, static_cast<uint32_t>(paper.lineLength));
  putInteger(out, LIBPLIX_PARAM_FONT_WIDTH, static_cast<uint32_t>(paper.fontWidth));
}

// The drawer and the printer are read by separate calls, so the outputs are two readings and not
// one snapshot.
void queryShortStatus(Quen50FiscalPrinter& device, const DeviceDataRequest&, Utils::Properties& out) {
  putBool(out, LIBPLIX_PARAM_CASHDRAWER_OPENED, device.isDrawerOpened());
  appendPrinterState(out, device.doGetPrinterStatus());
}

// Reads the status bytes anew on each call; nothing is kept from an earlier status query.
void queryFatalStatus(Quen50FiscalPrinter& device, const DeviceDataRequest&, Utils::Properties& out) {
  putBits(out, kFatalBits, device.doGetStatusBytes().fatalStatus);
}

void queryAvailableOperations(Quen50FiscalPrinter& device, const DeviceDataRequest&, Utils::Properties& out) {
  putBits(out, kAvailableOperationBits, device.doGetStatusBytes().availableOperations);
}

void queryPatternParameters(Quen50FiscalPrinter& device, const DeviceDataRequest&, Utils::Properties& out) {
  // The three texts come from this one pattern object, held by reference, and so describe the same
  // pattern.
  const PatternParameters& pattern = device.patternParameters();
  putString(out, LIBPLIX_PARAM_PATTERN_REGISTERS, pattern.registersDescriptionAsStr());
  putString(out, LIBPLIX_PARAM_PATTERN_TAGS, pattern.tagsDescriptionAsStr());
  putString(out, LIBPLIX_PARAM_PATTERN_SETTINGS, pattern.settingsDescriptionAsStr());
}

}  // namespace Plix10::FiscalPrinter::Quen
