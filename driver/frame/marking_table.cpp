/*
 * Keeps marking codes under the CRC of their bytes. A code waits in current_ until accept files it
 * in records_ and empties current_; contain and at then find it by the same CRC. A changed serial
 * number empties the table through clear.
 */
#include "driver/frame/marking_table.h"

#include "driver/logging/logger.h"
#include "driver/utils/crc.h"
#include "driver/utils/encodings.h"

namespace Plix10::FiscalPrinter::Quen {

namespace {
constexpr const char* kCategory = "FiscalPrinter";
}

void MarkingTable::accept(int32_t checkResult) {
  // The cast keeps the bits: -1 is stored as 0xFFFFFFFF, the same value as kUnset, and logTable
  // casts it back.
  current_.checkResult = static_cast<uint32_t>(checkResult);
  records_[crc32(current_.code)] = current_;
  resetCurrentMarkingCode();
}

uint32_t MarkingTable::crc32(const Utils::CmdBuf& code) {
  return Utils::crc32(code.constData(), static_cast<int>(code.size()), 0xFFFFFFFFu);
}

bool MarkingTable::contain(const Utils::CmdBuf& code) const { return records_.count(crc32(code)) != 0; }

// std::map::at throws std::out_of_range for an absent key.
const MarkingCode& MarkingTable::at(const Utils::CmdBuf& code) const { return records_.at(crc32(code)); }

void MarkingTable::logTable() const {
  Logger& log = Logger::instance();
  log.info(kCategory, L"Чтение таблицы КМ (%d элементов)", count());
  int position = 1;
  for (const auto& [key, record] : records_) {
    std::string bytes(record.code.begin(), record.code.end());
    std::wstring text = Utils::Encodings::to_wchar(bytes, Utils::Encodings::Utf8);
    log.info(kCategory, L"%d. [CRC = 0x%08X, 2106 = %d] %ls", position++, key, static_cast<int32_t>(record.checkResult),
             text.c_str());
  }
}

void MarkingTable::clear() {
  if (records_.empty()) return;
  Logger::instance().info(kCategory, L"Очистка таблицы КМ");
  records_.clear();
  resetCurrentMarkingCode();
}

void MarkingTable::updateSerialNumber(const std::wstring& serialNumber) {
  // The same serial leaves both the records and the code under check alone.
  if (serialNumber == serialNumber_) return;
  serialNumber_ = serialNumber;
  clear();
}

}  // namespace Plix10::FiscalPrinter::Quen
