/*
 * Encodes document attributes as tag records and sends them to the register, "aA" for document and
 * user tags and "bS" for the sales notice. A property list is walked in order: driver parameters
 * are skipped where fiscal tags are expected, values are turned into bytes, padded where a tag has
 * a fixed width, and sent one by one. A failure ends the list, and what went out before it stays
 * written. The sales notice and the added time zone share the marked-items flag of the receipt
 * state, so that the zone is sent once at most.
 */
#include <memory>

#include "driver/frame/fiscal_printer_error.h"
#include "driver/logging/logger.h"
#include "driver/params/param_ids.h"
#include "driver/params/properties.h"
#include "driver/params/property.h"
#include "driver/protocol5/documents/tag_encoding.h"
#include "driver/protocol5/link/quen50_fiscal_printer.h"
#include "driver/utils/exception.h"
#include "driver/utils/string_utils.h"
#include "driver/utils/time_utils.h"
#include "driver/utils/tlv.h"

namespace Plix10::FiscalPrinter::Quen {
namespace {

constexpr const char* kFiscalTagsLogTag = "FiscalPrinter";
constexpr int kUserGuidId = 100;
constexpr int kTimeZoneTag = 1011;
constexpr int kFfdVersionTag = 1209;
constexpr int kInvalidCommandFormat = 26;
constexpr int kFiscalPropertyWrite = 148;
// The firmware wants the time zone in the sales notice of marked receipts.
constexpr int kFirmwareNeedsTimeZone = 0x02;

// Kinds of "aA": fiscal or user tag, printed or not.
constexpr const char* kFiscalPrinted = "0";
constexpr const char* kUserPrinted = "1";
constexpr const char* kFiscalHidden = "2";
constexpr const char* kUserHidden = "3";

Utils::CmdBuf text(const char* value) { return Utils::CmdBuf::fromString(std::string(value)); }

// Marks the query as sensitive for personal data, which keeps the value out of the command log.
int tagFlags(int tag) { return isPersonalDataTag(tag) ? ExchangeFlag::kSensitive : 0; }

// The value as text in `encoding`, padded to `width` with `fill` on the left
// or the right; longer texts stay as they are.
Utils::CmdBuf padded(const Utils::CmdBuf& value, size_t width, char fill, bool left) {
  // Returning here also keeps the subtraction below from wrapping around when the value is longer
  // than the width.
  if (value.size() >= width) return value;
  const Utils::CmdBuf padding(std::vector<uint8_t>(width - value.size(), static_cast<uint8_t>(fill)));
  return left ? padding + value : value + padding;
}

// An empty value is not a "no": there has to be a first byte, and it has to be 0.
bool isBooleanNo(int tag, const Utils::CmdBuf& value) {
  return (tag == 1193 || tag == 1207 || tag == 1126) && !value.empty() && value[0] == 0;
}

// Error 148 is a refusal of the value for whichever tag; 26 counts as one just for tags 1101 and
// 1205.
bool isTagRefusal(int tag, int code) {
  return code == kFiscalPropertyWrite || (code == kInvalidCommandFormat && (tag == 1101 || tag == 1205));
}

}  // namespace

void Quen50FiscalPrinter::writeTagValue(int tag, const Utils::CmdBuf& value, bool printable) {
  if (value.empty()) return;
  Utils::CmdBuf bytes = value;
  // "123" for tag 1037 becomes thirteen zeros and "123". The tags below are filled with blanks on
  // the right up to 12, so "1234567890" gains two.
  if (tag == 1037) {
    bytes = padded(bytes, 16, '0', true);
  } else if (tag == 1016 || tag == 1017 || tag == 1018 || tag == 1203 || tag == 1226) {
    bytes = padded(bytes, 12, ' ', false);
  }
  const Utils::CmdBuf record = Utils::TLV(static_cast<uint16_t>(tag), bytes).encode();
  queryFiscal('a', 'A', {text(printable ? kFiscalPrinted : kFiscalHidden), record}, -1, tagFlags(tag));
}

void Quen50FiscalPrinter::writeUserTagValue(int tag, const Utils::CmdBuf& value, bool printable) {
  if (value.empty()) return;
  Utils::CmdBuf bytes = value;
  // The zero bytes follow the value, so a single byte 05 becomes 05 00 00 00, the same number in
  // little-endian order.
  if (tag >= 3 && tag <= 6) bytes = padded(bytes, 4, '\0', false);
  const Utils::CmdBuf record = Utils::TLV(static_cast<uint16_t>(tag), bytes).encode();
  queryFiscal('a', 'A', {text(printable ? kUserPrinted : kUserHidden), record});
}

void Quen50FiscalPrinter::writeUserTagValue(int tag, uint8_t value, bool printable) {
  writeUserTagValue(tag, Utils::CmdBuf(&value, 1), printable);
}

void Quen50FiscalPrinter::writeUserAttributes(const Utils::Properties& user) {
  for (const Utils::Property* value : user) {
    // The id alone is not enough: a property of this id that is not a string is sent as its plain
    // bytes.
    const bool isGuid = value->id() == kUserGuidId && value->type() == Utils::Property::TypeString;
    const Utils::CmdBuf bytes =
        isGuid ? guidToArray(value->asString()) : value->asArrayWithEncoding(Utils::Encodings::Cp866);
    writeUserTagValue(value->id(), bytes, value->isPrintable());
  }
}

void Quen50FiscalPrinter::writeFNTags(const Utils::Properties& in, Utils::Properties& out) {
  for (const Utils::Property* value : in) {
    const int tag = value->id();
    // Ids above this bound are parameters of the driver itself and mean nothing to the register.
    if (tag > Params::kFirstParamId) continue;
    const Utils::CmdBuf bytes = value->asArrayWithEncoding(getAttributesEncoding());
    // Runs before the send, so a bad value never reaches the register, and before the skip below,
    // so the format version is checked too.
    checkCodingFNTags(tag, bytes);
    // The register sets the format version itself.
    if (tag == kFfdVersionTag) continue;
    try {
      writeTagValue(tag, bytes, value->isPrintable());
    } catch (const Utils::Exception& e) {
      // Registers that do not know these flags refuse their "no", which
      // changes nothing.
      if (isBooleanNo(tag, bytes)) continue;
      // Other errors, such as a lost link, keep their own code and text.
      if (!isTagRefusal(tag, e.code())) throw;
      // The tag number is stored before the throw, so the caller can read from the output which
      // tag failed.
      out.append(
          std::make_unique<Utils::IntegerProperty>(LIBPLIX_PARAM_ERROR_TAG_NUMBER, static_cast<uint32_t>(tag), true));
      // The register's own message becomes the cause in brackets: tag 1205 refused with 26 is
      // reported as 148, with the text of 26 inside.
      const std::wstring cause = FiscalPrinterError(e).description();
      throw Utils::Exception(
          kFiscalPropertyWrite, e.extendedCode(),
          Utils::StringUtils::format(L"%ls %d (%ls)", L"Ошибка программирования реквизита", tag, cause.c_str()));
    }
  }
}

void Quen50FiscalPrinter::writeFNAttributes(const Utils::Properties& in, Utils::Properties& out,
                                            const Utils::Properties&) {
  writeFNTags(in, out);
}

// Unlike writeTagValue(), sends an empty value too and pads nothing.
void Quen50FiscalPrinter::writeSalesNoticeTag(int tag, const Utils::CmdBuf& value) {
  const Utils::CmdBuf record = Utils::TLV(static_cast<uint16_t>(tag), value).encode();
  queryFiscal('b', 'S', {text("0"), record}, -1, tagFlags(tag));
}

void Quen50FiscalPrinter::writeSalesNotice(const Utils::Properties& in, Utils::Properties&, const Utils::Properties&) {
  for (const Utils::Property* value : in) {
    const int tag = value->id();
    if (tag > Params::kFirstParamId) continue;
    writeSalesNoticeTag(tag, value->asArrayWithEncoding(getAttributesEncoding()));
    // The caller gave the zone: none is to be added before payment.
    if (tag == kTimeZoneTag) receiptState_.markedItems = false;
  }
}

void Quen50FiscalPrinter::addTimeZoneToSalesNoticeIfNeeded() {
  // The need is one bit of the generation: 2 and 3 have it, 0 and 1 do not.
  if ((firmwareGeneration_ & kFirmwareNeedsTimeZone) == 0 || !receiptState_.markedItems) return;
  // Cleared before the send, so a second call adds nothing, even if this one fails.
  receiptState_.markedItems = false;

  Logger& log = Logger::instance();
  int zone = 0;
  // The zone of the receipt comes first, then the setting, then the local offset. A receipt zone
  // of 0 or less means that none was given.
  if (receiptState_.timeZone > 0) {
    zone = receiptState_.timeZone;
    log.info(kFiscalTagsLogTag, L"Часовая зона %d берется из реквизитов чека!", zone);
  } else if (settings().TimeZone != 0) {
    zone = settings().TimeZone;
  } else {
    const long offset = utcOffsetSource_ ? utcOffsetSource_() : Utils::TimeUtils::tzOffset(false);
    // Zone 1 is UTC+2, zone 2 (Moscow) UTC+3, and so on up to zone 11.
    zone = static_cast<int>(offset / 3600) - 1;
    // An offset of 10800 seconds gives 3 - 1 = 2, and 43200 gives 11. UTC gives -1 and 13 hours
    // give 12, both out of range, so zone 2 is used.
    if (zone < 1 || zone > 11) zone = 2;
    log.info(kFiscalTagsLogTag, L"Часовая зона считана из устройства (смещение %d, часовая зона %d)",
             static_cast<int>(offset), zone);
  }
  writeSalesNoticeTag(kTimeZoneTag, Utils::CmdBuf(std::vector<uint8_t>{static_cast<uint8_t>(zone)}));
}

}  // namespace Plix10::FiscalPrinter::Quen
