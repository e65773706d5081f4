/*
 * Turns a journal image into fiscal TLV records. journalToTLV checks the header, then steps
 * through the records that follow it, feeding each to a JournalConversion whose finish gives the
 * result. Before a record is used, its length and checksum are verified against the bytes left in
 * the image. The document type from the header is kept in the object and selects the constants
 * behind tags 1054 and 1077 and the document's tag. Device settings come through a replaceable
 * reader that by default asks the printer.
 */
#include "driver/protocol5/queries/electronic_journal.h"

#include <iterator>
#include <string>
#include <utility>

#include "driver/capi/libplix10.h"
#include "driver/protocol5/link/quen50_fiscal_printer.h"
#include "driver/protocol5/queries/journal_record.h"
#include "driver/protocol5/queries/journal_value_encoders.h"
#include "driver/utils/exception.h"

namespace Plix10::FiscalPrinter::Quen {

namespace {

// The last header field read is the 16-bit document type at offset 19, which takes bytes 19 and
// 20, so a header must be at least 21 bytes long.
constexpr size_t kHeaderFieldsEnd = 21;
constexpr uint16_t kNotClosed = 0xFFFF;

struct DocumentTypeConstants {
  uint16_t documentTag;
  uint8_t tag1054;
  uint8_t fiscalSignKind;
};

// By journal document type 0 to 16; other types have none.
constexpr DocumentTypeConstants kDocumentTypes[] = {
    {0, 0, 0x00},  {3, 1, 0x31},  {3, 2, 0x31},  {3, 3, 0x31},  {3, 4, 0x31},  {2, 0, 0x23},
    {5, 0, 0x24},  {1, 0, 0x21},  {6, 0, 0x25},  {0, 0, 0x00},  {0, 0, 0x00},  {21, 0, 0x28},
    {31, 1, 0x33}, {31, 2, 0x33}, {31, 3, 0x33}, {31, 4, 0x33}, {11, 0, 0x22},
};

// Types past the table get row 0, whose zeros mean no document and no tag 1054; type 17 is the
// first such.
DocumentTypeConstants constantsOf(uint16_t documentType) {
  if (documentType >= std::size(kDocumentTypes)) return kDocumentTypes[0];
  return kDocumentTypes[documentType];
}

// A setting without a value in the answer counts as off.
bool readSettingOfDevice(Quen50FiscalPrinter* printer, int number) {
  Utils::Properties answer = printer->doReadSettingHigh(number);
  const Utils::Property* value = answer.get(LIBPLIX_PARAM_SETTING_VALUE);
  const bool on = value != nullptr && value->asBool();
  answer.reset();
  return on;
}

}  // namespace

ElectronicJournal::ElectronicJournal(Quen50FiscalPrinter* printer)
    : printer_(printer), readSetting_([printer](int number) { return readSettingOfDevice(printer, number); }) {}

// The length is little-endian in bytes 2 and 3 and covers the whole record. The bytes C7 00 04 00
// pass: the length is 4, they add up to CB, and with 35 the sum is 100, which is 0 in one byte.
bool ElectronicJournal::StructBaseCrcCalc(const uint8_t* record, size_t available) {
  if (available < 4) return false;
  const uint32_t length = record[2] | (record[3] << 8);
  if (length == 0 || length > kMaxRecordLength || length > available) return false;
  uint8_t sum = 0x35;
  for (uint32_t i = 0; i < length; ++i) sum = static_cast<uint8_t>(sum + record[i]);
  return sum == 0;
}

uint8_t ElectronicJournal::createTag1054(uint16_t documentType) { return constantsOf(documentType).tag1054; }

uint16_t ElectronicJournal::createTagDocument(uint16_t documentType) { return constantsOf(documentType).documentTag; }

// Builds six bytes with the sign in big-endian order: type 1 and sign 0x01020304 give 31 04 01 02
// 03 04.
Utils::TLV ElectronicJournal::createTag1077(uint16_t documentType, uint32_t fiscalSign) {
  const uint8_t value[] = {constantsOf(documentType).fiscalSignKind, 0x04,
                           static_cast<uint8_t>(fiscalSign >> 24),   static_cast<uint8_t>(fiscalSign >> 16),
                           static_cast<uint8_t>(fiscalSign >> 8),    static_cast<uint8_t>(fiscalSign)};
  return Utils::TLV(1077, Utils::CmdBuf(value, sizeof(value)));
}

std::vector<Utils::TLV> ElectronicJournal::journalToTLV(const Utils::CmdBuf& image) {
  const uint8_t* bytes = image.constData();
  const size_t size = image.size();
  if (!StructBaseCrcCalc(bytes, size)) throwDamagedJournal();
  const JournalRecord header(bytes, size);
  if (header.length() < kHeaderFieldsEnd) throwDamagedJournal();
  const uint16_t count = header.u16(15);
  // Must come before the loop, which would otherwise take the marker for a count of 65535 records.
  if (count == kNotClosed) {
    throw Utils::Exception(LIBPLIX_ERROR_INVALID_STATE, L"Электронный журнал испорчен - последний документ не закрыт");
  }
  journalDocumentType_ = header.u16(19);
  JournalConversion conversion(journalDocumentType_, readSetting_);
  if (const uint8_t tag1054 = createTag1054(journalDocumentType_)) {
    conversion.toResult(1054, toBuffByInt<uint8_t>(tag1054));
  }
  size_t position = header.length();
  for (uint16_t i = 0; i < count; ++i) {
    // The position is compared first, because size - position would wrap around once it passed the
    // end. A zero length is refused by the check, so each turn moves forward.
    if (position >= size || !StructBaseCrcCalc(bytes + position, size - position)) throwDamagedJournal();
    const JournalRecord record(bytes + position, size - position);
    conversion.handle(record);
    position += record.length();
  }
  return conversion.finish();
}

}  // namespace Plix10::FiscalPrinter::Quen
