/*
 * Assembles journal records as bytes, with numbers stored low byte first, and joins them into one
 * image. The constructor writes type and length, the chained setters all end in u8(), and sealed()
 * fills in the check byte on a copy. JournalBuilder seals a record as it is added, so later
 * changes to that record do not reach the image; image() puts a header record of type 1 in front.
 */
#include "tools/p5sim/journal_builder.h"

namespace P5Sim {

JournalRecordBytes::JournalRecordBytes(uint16_t type, size_t length) : data_(length, 0) {
  u16(0, type);
  // This field keeps the constructor's length; a later write past the end enlarges the data but
  // not the field.
  u16(2, static_cast<uint16_t>(length));
}

JournalRecordBytes& JournalRecordBytes::u8(size_t offset, uint8_t value) {
  if (offset >= data_.size()) data_.resize(offset + 1);
  data_[offset] = value;
  return *this;
}

JournalRecordBytes& JournalRecordBytes::u16(size_t offset, uint16_t value) {
  for (size_t i = 0; i < 2; ++i) u8(offset + i, static_cast<uint8_t>(value >> (8 * i)));
  return *this;
}

JournalRecordBytes& JournalRecordBytes::u32(size_t offset, uint32_t value) {
  for (size_t i = 0; i < 4; ++i) u8(offset + i, static_cast<uint8_t>(value >> (8 * i)));
  return *this;
}

JournalRecordBytes& JournalRecordBytes::u64(size_t offset, uint64_t value) {
  for (size_t i = 0; i < 8; ++i) u8(offset + i, static_cast<uint8_t>(value >> (8 * i)));
  return *this;
}

JournalRecordBytes& JournalRecordBytes::bytes(size_t offset, const Bytes& value) {
  for (size_t i = 0; i < value.size(); ++i) u8(offset + i, value[i]);
  return *this;
}

JournalRecordBytes& JournalRecordBytes::text(size_t offset, const std::string& value) {
  u16(offset, static_cast<uint16_t>(value.size()));
  return bytes(offset + 2, Bytes(value.begin(), value.end()));
}

JournalRecordBytes& JournalRecordBytes::dateTime(size_t offset, uint8_t hour, uint8_t minute, uint8_t second,
                                                 uint8_t year, uint8_t month, uint8_t day) {
  return bytes(offset, {hour, minute, second, year, month, day});
}

Bytes JournalRecordBytes::sealed() const {
  Bytes out = data_;
  out[4] = 0;
  // The check is the negated sum, modulo 256, of 0x35 and the bytes with offset 4 zeroed. A header
  // of type 1, length 21, count 2 and document type 7 gives 53 + 1 + 21 + 2 + 7 = 84, so the check
  // is 172 and the total of 256 wraps to 0.
  uint8_t sum = 0x35;
  for (uint8_t b : out) sum = static_cast<uint8_t>(sum + b);
  out[4] = static_cast<uint8_t>(-sum);
  return out;
}

JournalBuilder& JournalBuilder::add(const JournalRecordBytes& record) {
  records_.push_back(record.sealed());
  return *this;
}

JournalBuilder& JournalBuilder::addRaw(const Bytes& record) {
  records_.push_back(record);
  return *this;
}

JournalBuilder& JournalBuilder::count(uint16_t value) {
  count_ = value;
  return *this;
}

Bytes JournalBuilder::image() const {
  JournalRecordBytes header(1, kHeaderLength);
  // A negative count_ means no override, so a test can announce 0 records too. The header itself
  // is not counted.
  header.u16(15, static_cast<uint16_t>(count_ >= 0 ? count_ : static_cast<int>(records_.size())));
  header.u16(19, documentType_);
  Bytes out = header.sealed();
  for (const Bytes& record : records_) out.insert(out.end(), record.begin(), record.end());
  return out;
}

JournalRecordBytes journalItem(const std::string& name, uint64_t price, uint64_t quantity, uint64_t sum) {
  // The name's length takes bytes 92 and 93 and its text starts at 94, so a 5-byte name makes a
  // 99-byte record.
  JournalRecordBytes record(13, 94 + name.size());
  record.u64(11, price).u64(19, quantity).u64(27, sum).text(92, name);
  return record;
}

JournalRecordBytes journalReceiptClosing(uint16_t receiptNumber, uint32_t documentNumber, uint64_t cash,
                                         uint32_t fiscalSign) {
  // The sign at 139 takes four bytes and ends the record at 143. Bytes 13 to 18 stay zero until
  // the caller sets a dateTime() there.
  JournalRecordBytes record(12, 143);
  record.u16(11, receiptNumber).u32(135, documentNumber).u64(19, cash).u32(139, fiscalSign);
  return record;
}

JournalRecordBytes journalMarkingCode(uint8_t kind, uint8_t mode, uint8_t checkResult, const std::string& code) {
  JournalRecordBytes record(55, 21 + code.size());
  record.u8(11, kind).u8(12, mode).u8(13, checkResult).text(19, code);
  return record;
}

JournalRecordBytes journalDocumentClosing(uint32_t documentNumber, uint32_t fiscalSign) {
  JournalRecordBytes record(17, 29);
  // Bytes 11 to 16 are likewise left for the caller's dateTime().
  record.u32(21, documentNumber).u32(25, fiscalSign);
  return record;
}

}  // namespace P5Sim
