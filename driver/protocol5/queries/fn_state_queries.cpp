// The fiscal-storage query's data types about the storage itself: its
// identity and warnings, the registration count and validity, the shift,
// the FFD versions, free memory and the receipt size limits.
#include "driver/capi/libplix10.h"
#include "driver/protocol5/link/quen50_fiscal_printer.h"
#include "driver/protocol5/queries/ffd_version.h"
#include "driver/protocol5/queries/fn_query_data.h"
#include "driver/utils/time_utils.h"

namespace Plix10::FiscalPrinter::Quen {

using namespace FnAnswer;

namespace {

// These codes go through runFNCommand and return binary blocks read by offset. The two-character
// commands below go through queryFiscalText and return separate fields.
constexpr uint8_t kFnStatus = 0x30;
constexpr uint8_t kFnVersion = 0x33;
constexpr uint8_t kFnErrorDetail = 0x35;
constexpr uint8_t kFnFfdVersions = 0x3A;
constexpr uint8_t kFnValidity = 0x3B;
constexpr uint8_t kFnFreeMemory = 0x3D;
constexpr uint8_t kFnReceiptSize = 0xA7;
constexpr uint8_t kFnKeysUpdaterUri = 0xD7;

// The register's own limits come on top of what the storage reports free.
constexpr uint32_t kReceiptSizeReserve = 2048;
// The day FFD 1.05 took effect, in the driver's date-time scale.
constexpr time_t kFfd105Date = 1490054400;

// Turns the field's text into the driver's version number, where 105 is FFD 1.05 and 120 is FFD
// 1.2, so versions can be compared as plain integers.
int ffdOfField(const Fields& answer, size_t index) { return ffdVersionFromCode(fieldText(answer, index)); }

// The storage's own code of its highest format; an unknown one counts as
// 1.1, the first the 0x3A command exists for.
int fnMaxFfdFromCode(uint8_t code) {
  // The storage's code is a raw byte, so it has its own table: 4 gives kFfd120, and an unlisted
  // code such as 9 gives kFfd110.
  switch (code) {
    case 1:
      return kFfd100;
    case 2:
      return kFfd105;
    case 3:
      return kFfd110;
    case 4:
      return kFfd120;
    default:
      return kFfd110;
  }
}

}  // namespace

// The tag number is required, so a missing one fails with error 8 before the tag is requested. The
// value comes from the device's own registration reader, not from a command sent here.
void fnTagValue(Quen50FiscalPrinter& device, const FnQueryInputs& inputs, Output& out) {
  const unsigned tag = inputs.require(LIBPLIX_PARAM_TAG_NUMBER).asInteger();
  out.add(device.getRegistrationParam(tag));
}

void fnInfo(Quen50FiscalPrinter& device, const FnQueryInputs&, Output& out) {
  const Utils::CmdBuf status = device.runFNCommand(kFnStatus, {});
  // One byte holds all the warnings. It is reported raw and then split into flags: 0x09 sets "need
  // replacement" and "OFD timeout" and leaves the other three false.
  const uint8_t warnings = status[4];
  out.integer(LIBPLIX_PARAM_FN_FLAGS, warnings);
  out.integer(LIBPLIX_PARAM_FN_STATE, status[0]);
  out.boolean(LIBPLIX_PARAM_FN_NEED_REPLACEMENT, warnings & 0x01);
  out.boolean(LIBPLIX_PARAM_FN_RESOURCE_EXHAUSTED, warnings & 0x02);
  out.boolean(LIBPLIX_PARAM_FN_MEMORY_OVERFLOW, warnings & 0x04);
  out.boolean(LIBPLIX_PARAM_FN_OFD_TIMEOUT, warnings & 0x08);
  out.boolean(LIBPLIX_PARAM_FN_CRITICAL_ERROR, warnings & 0x80);
  out.text(LIBPLIX_PARAM_SERIAL_NUMBER, textAt(status, 10, 16));

  const Utils::CmdBuf version = device.runFNCommand(kFnVersion, {});
  out.text(LIBPLIX_PARAM_FN_VERSION, textAt(version, 0, 16));
  // The type byte follows directly after the 16 bytes of version text.
  out.integer(LIBPLIX_PARAM_FN_TYPE, version[16] != 0 ? LIBPLIX_FNT_RELEASE : LIBPLIX_FNT_DEBUG);

  // Command "23" takes a text digit that selects what it returns: "5" here for the execution, "6"
  // below for the keys updater.
  const Fields execution = queryFiscalText(device, "23", {Utils::CmdBuf::fromString(std::string("5"))});
  out.text(LIBPLIX_PARAM_FN_EXECUTION,
           execution.empty() ? std::wstring() : execution[0].asString(Utils::Encodings::Cp866));

  const Fields updater = queryFiscalText(device, "23", {Utils::CmdBuf::fromString(std::string("6"))});
  // An empty answer names no server, as "0" does.
  const bool hasUri = !updater.empty() && !updater[0].empty() && updater[0][0] != '0';
  // Reported even when false, so a caller can tell "no server" from an output that was not given.
  out.boolean(LIBPLIX_PARAM_FN_CONTAINS_KEYS_UPDATER_SERVER_URI, hasUri);
  if (hasUri) {
    // Asked for only when the "6" answer showed an address, so a storage without one never gets
    // this command.
    const Utils::CmdBuf uri = device.runFNCommand(kFnKeysUpdaterUri, Utils::CmdBuf(std::vector<uint8_t>{0x01}));
    out.text(LIBPLIX_PARAM_FN_KEYS_UPDATER_SERVER_URI, uri.asString(Utils::Encodings::Cp866));
  }
}

void fnLastRegistration(Quen50FiscalPrinter& device, const FnQueryInputs&, Output& out) {
  const Fields answer = queryFiscalText(device, "32");
  out.integer(LIBPLIX_PARAM_REGISTRATIONS_COUNT, fieldNumber(answer, 0));
  out.dateTime(LIBPLIX_PARAM_DATE_TIME, fieldDateTime(answer, 1, true));
  // The document number is optional in the answer; without a third field the parameter is left
  // out.
  if (answer.size() >= 3) out.integer(LIBPLIX_PARAM_DOCUMENT_NUMBER, fieldNumber(answer, 2));
}

// Needs two commands: "11" holds the number among the counters, and "12" holds the date and the
// fiscal sign.
void fnLastDocument(Quen50FiscalPrinter& device, const FnQueryInputs&, Output& out) {
  const Fields counters = queryFiscalText(device, "11");
  out.integer(LIBPLIX_PARAM_DOCUMENT_NUMBER, fieldNumber(counters, 1));
  const Fields last = queryFiscalText(device, "12");
  out.dateTime(LIBPLIX_PARAM_DATE_TIME, fieldDateTime(last, 0, false));
  out.text(LIBPLIX_PARAM_FISCAL_SIGN, fieldText(last, 1));
}

// The fields of "11" are shared by three queries: 0 is the shift, 1 the last document, 2 the
// receipt and 3 the documents in the shift.
void fnShift(Quen50FiscalPrinter& device, const FnQueryInputs&, Output& out) {
  const Fields counters = queryFiscalText(device, "11");
  out.integer(LIBPLIX_PARAM_SHIFT_NUMBER, fieldNumber(counters, 0));
  out.integer(LIBPLIX_PARAM_RECEIPT_NUMBER, fieldNumber(counters, 2));
}

void fnFfdVersions(Quen50FiscalPrinter& device, const FnQueryInputs&, Output& out) {
  // Read afresh: the cached version in use is not touched here.
  const Fields answer = queryFiscalText(device, "34");
  // Field 0 is the device's highest version, 1 the storage's and 2 the one reported both as the
  // device's and as the current version.
  const int fnVersion = ffdOfField(answer, 1);
  out.integer(LIBPLIX_PARAM_DEVICE_FFD_VERSION, ffdOfField(answer, 2));
  out.integer(LIBPLIX_PARAM_FN_FFD_VERSION, fnVersion);
  out.integer(LIBPLIX_PARAM_FFD_VERSION, ffdOfField(answer, 2));
  // A constant, not read from the register; the minimum version below is fixed too.
  out.dateTime(LIBPLIX_PARAM_DATE_TIME, kFfd105Date);
  out.integer(LIBPLIX_PARAM_DEVICE_MIN_FFD_VERSION, kFfd105);
  out.integer(LIBPLIX_PARAM_DEVICE_MAX_FFD_VERSION, ffdOfField(answer, 0));
  // The field may be negative, and the cast keeps its bits: -1 is reported as 4294967295.
  if (answer.size() >= 4) out.integer(LIBPLIX_PARAM_VERSION, static_cast<uint32_t>(fieldSigned(answer, 3)));
  // Only a storage of FFD 1.1 or later knows the command.
  if (fnVersion > 109) {
    // At 110 the storage is asked and byte 1 of its block gives the maximum. At 105 the command is
    // skipped and kFfd105 is reported.
    const Utils::CmdBuf block = device.runFNCommand(kFnFfdVersions, {});
    out.integer(LIBPLIX_PARAM_FN_MAX_FFD_VERSION, fnMaxFfdFromCode(block[1]));
  } else {
    out.integer(LIBPLIX_PARAM_FN_MAX_FFD_VERSION, kFfd105);
  }
}

void fnValidity(Quen50FiscalPrinter& device, const FnQueryInputs&, Output& out) {
  const Fields validity = queryFiscalText(device, "33");
  out.integer(LIBPLIX_PARAM_REGISTRATIONS_REMAIN, fieldNumber(validity, 0));
  out.dateTime(LIBPLIX_PARAM_DATE_TIME, fieldDateTime(validity, 1, true));
  // The same field that fnLastRegistration reports as the count, fetched with a second command.
  out.integer(LIBPLIX_PARAM_REGISTRATIONS_COUNT, fieldNumber(queryFiscalText(device, "32"), 0));
}

void fnDocumentsCountInShift(Quen50FiscalPrinter& device, const FnQueryInputs&, Output& out) {
  const Fields counters = queryFiscalText(device, "11");
  // Older firmware does not count the shift's documents.
  if (counters.size() < 4) throw Utils::Exception(LIBPLIX_ERROR_NOT_SUPPORTED, L"");
  // Field 3 is certain to exist here, because a shorter answer has already been refused as not
  // supported.
  out.integer(LIBPLIX_PARAM_DOCUMENTS_COUNT, fieldNumber(counters, 3));
}

void fnErrorDetail(Quen50FiscalPrinter& device, const FnQueryInputs&, Output& out) {
  // The block is passed on as raw bytes, with no field of it interpreted.
  out.bytes(LIBPLIX_PARAM_FN_ERROR_DATA, device.runFNCommand(kFnErrorDetail, {}));
}

void fnValidityDays(Quen50FiscalPrinter& device, const FnQueryInputs& inputs, Output& out) {
  const time_t date = inputs.require(LIBPLIX_PARAM_DATE_TIME).asTime_t();
  bool ok = false;
  const struct tm fields = Utils::TimeUtils::timeToTm(date, &ok);
  if (!ok) throw Utils::Exception(LIBPLIX_ERROR_INVALID_DATE_TIME, L"");
  // The date is sent as year since 2000, month from 1 and day, followed by two zero bytes. 15
  // March 2026 has tm_year 126 and tm_mon 2, which gives 26, 3, 15, 0, 0.
  const Utils::CmdBuf data(std::vector<uint8_t>{static_cast<uint8_t>(fields.tm_year + 1900 - 2000),
                                                static_cast<uint8_t>(fields.tm_mon + 1),
                                                static_cast<uint8_t>(fields.tm_mday), 0, 0});
  out.integer(LIBPLIX_PARAM_FN_DAYS_REMAIN, u16At(device.runFNCommand(kFnValidity, data), 0));
}

// One block carries both 32-bit values: the document count at byte 0 and the free memory at byte
// 4.
void fnFreeMemory(Quen50FiscalPrinter& device, const FnQueryInputs&, Output& out) {
  const Utils::CmdBuf block = device.runFNCommand(kFnFreeMemory, {});
  out.integer(LIBPLIX_PARAM_DOCUMENTS_COUNT, u32At(block, 0));
  out.integer(LIBPLIX_PARAM_FREE_MEMORY, u32At(block, 4));
}

void fnReceiptSize(Quen50FiscalPrinter& device, const FnQueryInputs&, Output& out) {
  const Utils::CmdBuf block = device.runFNCommand(kFnReceiptSize, {});
  // A 32-bit value at offset 0 needs four bytes, so a shorter block is refused. The mark size at
  // offset 4 needs eight, and is left out when the block is shorter.
  if (block.size() <= 3) throw Utils::Exception(LIBPLIX_ERROR_FN_INVALID_FORMAT, L"");
  if (block.size() > 7) out.integer(LIBPLIX_PARAM_MARK_SIZE, u32At(block, 4) + kReceiptSizeReserve);
  // The reserve is added to the reported figure, so 30720 from the storage becomes 32768.
  out.integer(LIBPLIX_PARAM_RECEIPT_SIZE, u32At(block, 0) + kReceiptSizeReserve);
}

}  // namespace Plix10::FiscalPrinter::Quen
