// Builds the register's journal image of one document: a header record and
// data records of fixed layouts, each sealed with the check that makes its
// bytes sum with 0x35 to 0. Tests set fields by offset and may damage the
// image on purpose.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/p5sim/command_layer.h"

namespace P5Sim {

class JournalRecordBytes {
 public:
  // A record of `length` bytes (header included) of the type, all zero.
  JournalRecordBytes(uint16_t type, size_t length);
  JournalRecordBytes& u8(size_t offset, uint8_t value);
  JournalRecordBytes& u16(size_t offset, uint16_t value);
  JournalRecordBytes& u32(size_t offset, uint32_t value);
  JournalRecordBytes& u64(size_t offset, uint64_t value);
  JournalRecordBytes& bytes(size_t offset, const Bytes& value);
  // A 2-byte length at `offset` followed by the text.
  JournalRecordBytes& text(size_t offset, const std::string& value);
  // hour, minute, second, year - 2000, month, day
  JournalRecordBytes& dateTime(size_t offset, uint8_t hour, uint8_t minute, uint8_t second, uint8_t year, uint8_t month,
                               uint8_t day);
  // Sets the check byte (offset 4) and answers the record's bytes.
  Bytes sealed() const;

 private:
  Bytes data_;
};

class JournalBuilder {
 public:
  static constexpr size_t kHeaderLength = 21;
  explicit JournalBuilder(uint16_t documentType) : documentType_(documentType) {}
  JournalBuilder& add(const JournalRecordBytes& record);
  JournalBuilder& addRaw(const Bytes& record);  // as it is, not sealed
  // The count the header announces; by default the records added.
  JournalBuilder& count(uint16_t value);
  Bytes image() const;

 private:
  uint16_t documentType_;
  std::vector<Bytes> records_;
  int count_ = -1;
};

// Records of the common layouts, with the fields tests vary.
JournalRecordBytes journalItem(const std::string& name, uint64_t price, uint64_t quantity, uint64_t sum);
JournalRecordBytes journalReceiptClosing(uint16_t receiptNumber, uint32_t documentNumber, uint64_t cash,
                                         uint32_t fiscalSign);
JournalRecordBytes journalMarkingCode(uint8_t kind, uint8_t mode, uint8_t checkResult, const std::string& code);
JournalRecordBytes journalDocumentClosing(uint32_t documentNumber, uint32_t fiscalSign);

}  // namespace P5Sim
