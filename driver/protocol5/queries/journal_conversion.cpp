// The record handlers of the journal conversion: each record type's fields
// by offset and the TLV records they become.
#include <iterator>
#include <string>
#include <utility>

#include "driver/capi/libplix10.h"
#include "driver/protocol5/queries/electronic_journal.h"
#include "driver/protocol5/queries/journal_record.h"
#include "driver/utils/exception.h"
#include "driver/utils/gs1_parser.h"

namespace Plix10::FiscalPrinter::Quen {

namespace {

// Corrections, 12 to 15, count as receipts too, so the receipt closing record supplies the date
// for both groups.
bool isReceipt(uint16_t type) { return (type >= 1 && type <= 4) || (type >= 12 && type <= 15); }
bool isCorrection(uint16_t type) { return type >= 12 && type <= 15; }

// Gives a number as a 32-bit value even where the record keeps 16 bits, as with the shift number
// in tag 1038.
Utils::CmdBuf u32Value(uint32_t value) { return toBuffByInt<uint32_t>(value); }
Utils::CmdBuf money(const JournalRecord& record, size_t offset) { return toBuffByDouble(record.u64(offset)); }

void put(Utils::CmdBuf& content, uint16_t tag, const Utils::CmdBuf& value) {
  content.append(Utils::TLV(tag, value).encode());
}

std::string journalBytesText(const Utils::CmdBuf& bytes) {
  return std::string(reinterpret_cast<const char*>(bytes.constData()), bytes.size());
}

// A decimal integer that is the whole text; anything else is damage.
uint64_t decimalOf(const std::string& text) {
  // Nineteen digits at most keep the loop from overflowing: 9999999999999999999 still fits in 64
  // bits, while a twenty-digit number may not. Signs and spaces are refused below like other
  // characters that are not digits.
  if (text.empty() || text.size() > 19) throwDamagedJournal();
  uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') throwDamagedJournal();
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  return value;
}

// The correction counters of one block: count and sum.
Utils::CmdBuf correctionBlock(const JournalRecord& record, size_t at) {
  Utils::CmdBuf value;
  // A block takes 12 bytes, four for the count and eight for the sum. corrections() steps by the
  // same 12, so the two must change together.
  put(value, 1135, u32Value(record.u32(at)));
  put(value, 1201, money(record, at + 4));
  return value;
}

// 1144 and, when there are corrections, the four blocks from `blocksAt`.
Utils::CmdBuf corrections(const JournalRecord& record, size_t countAt, size_t blocksAt) {
  static constexpr uint16_t kTags[] = {1145, 1146, 1232, 1233};
  Utils::CmdBuf value;
  const uint32_t count = record.u32(countAt);
  put(value, 1144, u32Value(count));
  // With no corrections the blocks are not read at all, so a record that ends after the count is
  // still accepted.
  if (count == 0) return value;
  for (size_t k = 0; k < 4; ++k) put(value, kTags[k], correctionBlock(record, blocksAt + 12 * k));
  return value;
}

}  // namespace

// The one error for every kind of damage found here. It does not return, so callers go straight on
// to the read it guards.
void throwDamagedJournal() { throw Utils::Exception(LIBPLIX_ERROR_INVALID_STATE, L"Электронный журнал испорчен"); }

// Keeps a pointer to the caller's bytes, which must outlive the record. The length is in bytes 2
// and 3, low byte first, and is measured from the record's start: 10 01 in hex means 272 bytes. It
// may not exceed what is available, and later reads are checked against it.
JournalRecord::JournalRecord(const uint8_t* data, size_t available) : data_(data), length_(0) {
  if (available < 4) throwDamagedJournal();
  length_ = static_cast<size_t>(data[2] | (data[3] << 8));
  if (length_ > available) throwDamagedJournal();
}

uint64_t JournalRecord::unsignedAt(size_t offset, size_t width) const {
  // Written as a subtraction so that a huge offset plus width cannot wrap round and pass. The
  // first test keeps the subtraction from going below zero. With a length of 20, four bytes at 18
  // fail because only 2 are left.
  if (offset > length_ || width > length_ - offset) throwDamagedJournal();
  uint64_t value = 0;
  for (size_t i = 0; i < width; ++i) value |= static_cast<uint64_t>(data_[offset + i]) << (8 * i);
  return value;
}

Utils::CmdBuf JournalRecord::bytes(size_t offset, size_t count) const {
  if (offset > length_ || count > length_ - offset) throwDamagedJournal();
  return Utils::CmdBuf(data_ + offset, count);
}

TDateTime JournalRecord::dateTime(size_t offset) const {
  const Utils::CmdBuf fields = bytes(offset, 6);
  return TDateTime{fields[0], fields[1], fields[2], fields[3], fields[4], fields[5]};
}

// Feeds one record into the conversion, and the order of calls matters. Types 7 and 55 collect
// item values and product codes, and the next item record, 13 or 40, takes them up and empties
// both. Types without a case are passed over.
void JournalConversion::handle(const JournalRecord& record) {
  switch (record.type()) {
    case 7:
      fnTlvRecord(record);
      return;
    case 9:
      cashierRecord(record);
      return;
    case 12:
      receiptClosingRecord(record);
      return;
    case 13:
    case 40:
      itemRecord(record);
      return;
    case 15:
      toResult(1020, money(record, 11));
      return;
    case 17:
      documentClosingRecord(record);
      return;
    case 19:
      shiftClosingRecord(record);
      return;
    case 20:
    case 21:
      registrationRecord(record);
      return;
    case 23:
      settlementStatusRecord(record);
      return;
    case 25:
      markingTotalsRecord(record);
      return;
    case 34:
      countersRecord(record, 1194);
      return;
    case 35:
      countersRecord(record, 1157);
      return;
    case 37:
      unsentCountersRecord(record);
      return;
    case 55:
      markingCodeRecord(record);
      return;
    default:
      return;
  }
}

std::vector<Utils::TLV> JournalConversion::finish() {
  // The marking summary depends on all type 55 records, so it can only be written at the end. The
  // results are moved out, so call this once, after the last record.
  if (markingSeen_) toResult(2107, toBuffByInt<uint8_t>(markingSummary_));
  return std::move(result_);
}

void JournalConversion::fiscalSign(const JournalRecord& record, size_t offset) {
  result_.push_back(ElectronicJournal::createTag1077(documentType_, record.u32(offset)));
}

void JournalConversion::dateTimeFor(const JournalRecord& record, size_t offset, bool applies) {
  // The callers' conditions do not overlap: receipts and corrections, then 5, 6, 7 or 8, and 11.
  // So only one kind of closing record supplies the date, and the others do not even read the
  // field.
  if (applies) toResult(1012, toBuffByTime(record.dateTime(offset)));
}

void JournalConversion::fnTlvRecord(const JournalRecord& record) {
  // Keeps length() - 11 from wrapping round to a huge unsigned count. A length of exactly 11 is an
  // empty list.
  if (record.length() < 11) throwDamagedJournal();
  for (const Utils::TLV& tlv : Utils::TLV::decode(record.bytes(11, record.length() - 11))) {
    const uint16_t tag = tlv.tag;
    // Product codes wait in productCodes_ until the item record wraps them in tag 1163. The tags
    // of the next branch go straight into the item, and the rest belong to the document.
    if ((tag >= 1300 && tag <= 1309) || (tag >= 1320 && tag <= 1325)) {
      productCodes_.append(tlv.encode());
    } else if (tag == 1222 || tag == 1223 || tag == 1224 || tag == 1226 || tag == 1260 || tag == 2108) {
      item_.append(tlv.encode());
    } else {
      result_.push_back(tlv);
    }
  }
}

void JournalConversion::cashierRecord(const JournalRecord& record) {
  toResult(1038, u32Value(record.u16(103)));
  toResult(1055, toBuffByInt<uint8_t>(record.u8(13)));
  const Utils::CmdBuf vatin = record.text(83);
  if (vatin.size() != 0) toResult(1203, vatin);
  const Utils::CmdBuf name = record.text(17);
  if (name.size() != 0) toResult(1021, name);
}

void JournalConversion::receiptClosingRecord(const JournalRecord& record) {
  toResult(1042, u32Value(record.u16(11)));
  toResult(1040, u32Value(record.u32(135)));
  toResult(1031, money(record, 19));
  toResult(1081, money(record, 27));
  toResult(1215, money(record, 35));
  toResult(1216, money(record, 43));
  toResult(1217, money(record, 51));
  fiscalSign(record, 139);
  dateTimeFor(record, 13, isReceipt(documentType_));
  static constexpr struct {
    uint16_t tag;
    size_t offset;
  } kVat[] = {{1102, 61}, {1103, 71}, {1106, 81}, {1107, 91}, {1104, 101}, {1105, 111}};
  for (const auto& vat : kVat) {
    // A correction gets all six tax sums, zeros included; a plain receipt gets only those that are
    // not zero. The offsets step by 10 though a sum takes 8 bytes, so two bytes after each are not
    // used.
    if (isCorrection(documentType_) || record.u64(vat.offset) != 0) toResult(vat.tag, money(record, vat.offset));
  }
}

void JournalConversion::itemRecord(const JournalRecord& record) {
  const Utils::CmdBuf name = record.text(92);
  if (name.size() != 0) toItem(1030, name);
  toItem(1079, money(record, 11));
  toItem(1023, toBuffByFVLN(record.u64(19)));
  toItem(1043, money(record, 27));
  // The record counts from 0 and the tag from 1, so a stored 0 becomes 1. The cast is needed
  // because the addition yields an int.
  toItem(1199, toBuffByInt<uint8_t>(static_cast<uint8_t>(record.u8(35) + 1)));
  toItem(1214, toBuffByInt<uint8_t>(record.u8(45)));
  toItem(1212, toBuffByInt<uint8_t>(record.u8(47)));
  if (productCodes_.size() != 0) toItem(1163, productCodes_);
  if (readSetting_(ElectronicJournal::kVatSumSetting)) toItem(1200, money(record, 37));
  const uint16_t markingFlags = record.u16(49);
  if (markingFlags & 0x03) {
    if (markingFlags & 0x01) {
      toItem(2115, toBuffByInt<uint16_t>(record.u16(54)));
      toItem(2106, toBuffByInt<uint8_t>(record.u8(53)));
    }
    if (record.u8(51) & 0x02) {
      const std::string fraction = journalBytesText(record.text(66));
      // The text before the first slash becomes 1293 and the rest 1294: "1/3" gives 1 and 3. An
      // empty part or a second slash is refused by decimalOf as damage.
      const size_t slash = fraction.find('/');
      if (slash == std::string::npos) throwDamagedJournal();
      Utils::CmdBuf value;
      put(value, 1293, wholeNumber(decimalOf(fraction.substr(0, slash))));
      put(value, 1294, wholeNumber(decimalOf(fraction.substr(slash + 1))));
      toItem(1291, value);
    }
  }
  toResult(1059, item_);
  // Both buffers start empty for the next item; otherwise it would carry the codes and values of
  // this one.
  item_ = Utils::CmdBuf();
  productCodes_ = Utils::CmdBuf();
}

void JournalConversion::documentClosingRecord(const JournalRecord& record) {
  toResult(1040, u32Value(record.u32(21)));
  fiscalSign(record, 25);
  dateTimeFor(record, 11, documentType_ == 5);
}

void JournalConversion::shiftClosingRecord(const JournalRecord& record) {
  toResult(1118, u32Value(record.u16(17)));
  toResult(1111, u32Value(record.u32(19)));
  toResult(1097, u32Value(record.u32(23)));
  toResult(1098, toBuffByTime(record.dateTime(27)));
  toResult(1040, u32Value(record.u32(37)));
  toResult(1213, toBuffByInt<uint16_t>(record.u16(47)));
  fiscalSign(record, 41);
  // Written only when not zero, but the field is read either way, so a record shorter than 51
  // bytes is refused.
  if (const uint16_t notices = record.u16(49)) toResult(2104, u32Value(notices));
  dateTimeFor(record, 11, documentType_ == 6);
}

void JournalConversion::registrationRecord(const JournalRecord& record) {
  toResult(1040, u32Value(record.u32(17)));
  toResult(1213, toBuffByInt<uint16_t>(record.u16(25)));
  fiscalSign(record, 21);
  dateTimeFor(record, 11, documentType_ == 7 || documentType_ == 8);
}

void JournalConversion::settlementStatusRecord(const JournalRecord& record) {
  toResult(1098, toBuffByTime(record.dateTime(25)));
  toResult(1097, u32Value(record.u32(17)));
  toResult(1116, u32Value(record.u32(21)));
  toResult(1040, u32Value(record.u32(31)));
  toResult(1213, toBuffByInt<uint16_t>(record.u16(41)));
  fiscalSign(record, 35);
  if (const uint16_t notices = record.u16(39)) toResult(2104, u32Value(notices));
  dateTimeFor(record, 11, documentType_ == 11);
}

void JournalConversion::markingTotalsRecord(const JournalRecord& record) {
  if (const uint8_t value = record.u8(455)) toResult(2112, toBuffByInt<uint8_t>(value));
  if (const uint8_t value = record.u8(456)) toResult(2113, toBuffByInt<uint8_t>(value));
}

void JournalConversion::countersRecord(const JournalRecord& record, uint16_t tag) {
  static constexpr uint16_t kSums[] = {1136, 1138, 1218, 1219, 1220, 1201, 1139, 1140, 1141, 1142, 1143, 1183};
  // Offsets of the sums in a block, in the order of kSums.
  static constexpr size_t kSumOffsets[] = {12, 20, 28, 36, 44, 4, 52, 60, 68, 76, 84, 92};
  Utils::CmdBuf value;
  put(value, 1134, u32Value(record.u32(13)));
  for (size_t k = 0; k < 4; ++k) {
    // Four blocks of 100 bytes start at 17, 117, 217 and 317 and become tags 1129 to 1132. The
    // last ends at 417, where the correction count begins. A block without receipts holds only its
    // zero count.
    const size_t at = 17 + 100 * k;
    Utils::CmdBuf block;
    const uint32_t count = record.u32(at);
    put(block, 1135, u32Value(count));
    if (count != 0) {
      for (size_t i = 0; i < std::size(kSums); ++i) put(block, kSums[i], money(record, at + kSumOffsets[i]));
    }
    put(value, static_cast<uint16_t>(1129 + k), block);
  }
  put(value, 1133, corrections(record, 417, 421));
  toResult(tag, value);
}

void JournalConversion::unsentCountersRecord(const JournalRecord& record) {
  toResult(1158, corrections(record, 11, 15));
}

void JournalConversion::markingCodeRecord(const JournalRecord& record) {
  const uint8_t kind = record.u8(11);
  const Utils::CmdBuf code = record.text(19);
  if (kind == 0) {
    productCodes_.append(Utils::TLV(1300, code).encode());
  } else if (kind == 1) {
    const std::string text = journalBytesText(code);
    if (text.size() < 14) throwDamagedJournal();
    // Builds 01 plus the first 14 characters, then 21 plus up to seven more. With exactly 14
    // characters the second part is empty, which substr allows.
    const std::string value = "01" + text.substr(0, 14) + "21" + text.substr(14, 7);
    productCodes_.append(Utils::TLV(1306, Utils::CmdBuf::fromString(value)).encode());
  } else {
    std::string value;
    for (const Utils::GS1Parser::GS1Tag& element : Utils::GS1Parser::parseTags(journalBytesText(code))) {
      if (element.ai != 1 && element.ai != 21 && element.ai != 8005) continue;
      std::string ai = std::to_string(element.ai);
      // The parser gives the identifier as a number, so 1 has lost its leading zero and is written
      // back as 01. 21 and 8005 are left as they are.
      if (ai.size() < 2) ai.insert(0, "0");
      value += ai + element.value;
    }
    productCodes_.append(Utils::TLV(1305, Utils::CmdBuf::fromString(value)).encode());
  }
  const uint8_t checkResult = record.u8(13);
  toItem(2106, toBuffByInt<uint8_t>(checkResult));
  toItem(2102, toBuffByInt<uint8_t>(record.u8(12)));
  if (kind != 0) markingSeen_ = true;
  // One result other than 15 or 19 sets the summary to 1, and later records do not set it back.
  // Codes of kind 0 count here as well, but finish() writes the summary only if some other kind
  // was seen.
  if (checkResult != 15 && checkResult != 19) markingSummary_ = 1;
}

}  // namespace Plix10::FiscalPrinter::Quen
