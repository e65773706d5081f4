// One record of the register's journal image with reads checked against
// its length, and the working state of one conversion into TLV records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "driver/protocol5/queries/journal_value_encoders.h"
#include "driver/utils/cmd_buf.h"
#include "driver/utils/tlv.h"

namespace Plix10::FiscalPrinter::Quen {

// Error 410, "Электронный журнал испорчен".
[[noreturn]] void throwDamagedJournal();

class JournalRecord {
 public:
  // The record's length is read from its header; it must lie within the
  // `available` bytes (the integrity check has made sure of it).
  JournalRecord(const uint8_t* data, size_t available);
  uint16_t type() const { return u16(0); }
  size_t length() const { return length_; }
  // Fields by offset from the record's start; one reaching past the
  // record's end means a damaged journal.
  uint64_t unsignedAt(size_t offset, size_t width) const;
  uint8_t u8(size_t offset) const { return static_cast<uint8_t>(unsignedAt(offset, 1)); }
  uint16_t u16(size_t offset) const { return static_cast<uint16_t>(unsignedAt(offset, 2)); }
  uint32_t u32(size_t offset) const { return static_cast<uint32_t>(unsignedAt(offset, 4)); }
  uint64_t u64(size_t offset) const { return unsignedAt(offset, 8); }
  Utils::CmdBuf bytes(size_t offset, size_t count) const;
  // A 2-byte length at `lengthOffset` followed by that many bytes.
  Utils::CmdBuf text(size_t lengthOffset) const { return bytes(lengthOffset + 2, u16(lengthOffset)); }
  TDateTime dateTime(size_t offset) const;

 private:
  const uint8_t* data_;
  size_t length_;
};

class JournalConversion {
 public:
  JournalConversion(uint16_t documentType, const std::function<bool(int)>& readSetting)
      : documentType_(documentType), readSetting_(readSetting) {}
  void handle(const JournalRecord& record);
  std::vector<Utils::TLV> finish();
  void toResult(uint16_t tag, const Utils::CmdBuf& value) { result_.emplace_back(tag, value); }

 private:
  void toItem(uint16_t tag, const Utils::CmdBuf& value) { item_.append(Utils::TLV(tag, value).encode()); }
  void fnTlvRecord(const JournalRecord& record);
  void cashierRecord(const JournalRecord& record);
  void receiptClosingRecord(const JournalRecord& record);
  void itemRecord(const JournalRecord& record);
  void documentClosingRecord(const JournalRecord& record);
  void shiftClosingRecord(const JournalRecord& record);
  void registrationRecord(const JournalRecord& record);
  void settlementStatusRecord(const JournalRecord& record);
  void markingTotalsRecord(const JournalRecord& record);
  void countersRecord(const JournalRecord& record, uint16_t tag);
  void unsentCountersRecord(const JournalRecord& record);
  void markingCodeRecord(const JournalRecord& record);
  void fiscalSign(const JournalRecord& record, size_t offset);
  void dateTimeFor(const JournalRecord& record, size_t offset, bool applies);

  uint16_t documentType_;
  const std::function<bool(int)>& readSetting_;
  std::vector<Utils::TLV> result_;
  Utils::CmdBuf item_;
  Utils::CmdBuf productCodes_;
  bool markingSeen_ = false;
  uint8_t markingSummary_ = 0;
};

}  // namespace Plix10::FiscalPrinter::Quen
