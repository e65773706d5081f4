// The table of checked marking codes. Every code that the fiscal storage has
// checked and the caller has accepted waits here, with the check's answers,
// for the receipt item that sells it. The device object keeps one and the
// handle carries it over to the next device object, so the table survives a
// reconnect; a new handle starts with an empty one.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "driver/utils/cmd_buf.h"
#include "driver/utils/number.h"

namespace Plix10::FiscalPrinter::Quen {

// The industry attribute carried by a code (tags 1262 to 1265).
struct IndustryInfo {
  std::wstring authorityId;
  std::wstring documentDate;
  std::wstring documentNumber;
  std::wstring value;

  bool isPresent() const {
    return !authorityId.empty() || !documentDate.empty() || !documentNumber.empty() || !value.empty();
  }
};

// One checked code. All ones is the "not set" value of the 32-bit answers.
struct MarkingCode {
  static constexpr uint32_t kUnset = 0xFFFFFFFFu;

  Utils::CmdBuf code;
  uint32_t codeType = 256;  // automatic type until the check reports one
  uint32_t plannedStatus = kUnset;
  Utils::Number quantity{-1};
  uint32_t measurementUnit = kUnset;
  uint32_t processingMode = kUnset;
  uint32_t checkResult = kUnset;
  std::wstring fractionalQuantity;
  std::wstring productId;
  uint32_t processingResults = kUnset;
  uint32_t processingCode = kUnset;
  uint32_t itemStatusAnswer = kUnset;
  IndustryInfo industryInfo;
  bool hasBundleCount = false;
  uint32_t bundleCount = 0;
};

class MarkingTable {
 public:
  MarkingTable() = default;

  // The record becomes the code under check; nothing enters the map yet.
  void append(const MarkingCode& code) { current_ = code; }
  MarkingCode& currentMarkingCode() { return current_; }
  bool isBeginMarkingCode() const { return !current_.code.empty(); }
  void resetCurrentMarkingCode() { current_ = MarkingCode(); }
  // Stores the code under check with its result (replacing a record of the
  // same key) and ends the check.
  void accept(int32_t checkResult);

  int count() const { return static_cast<int>(records_.size()); }
  // CRC-32/MPEG-2 of the code's bytes: two codes with one CRC are one record.
  static uint32_t crc32(const Utils::CmdBuf& code);
  bool contain(const Utils::CmdBuf& code) const;
  // The code must be present (callers test contain first).
  const MarkingCode& at(const Utils::CmdBuf& code) const;

  void logTable() const;
  // An empty map changes nothing, not even the code under check.
  void clear();
  // Another register's serial empties the table.
  void updateSerialNumber(const std::wstring& serialNumber);
  std::wstring serialNumber() const { return serialNumber_; }

 private:
  std::map<uint32_t, MarkingCode> records_;
  MarkingCode current_;
  std::wstring serialNumber_;
};

}  // namespace Plix10::FiscalPrinter::Quen
