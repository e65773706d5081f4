// Reading what the fiscal-storage queries get back: the storage's binary
// blocks by byte offset (little-endian integers, kopeck sums, five-byte
// dates, CP866 text) and the register's text fields by position. A block
// shorter than an offset read ends the query with error 6 from the checked
// buffer; a text field the answer lacks reads as empty (0 as a number).
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>

#include "driver/params/properties.h"
#include "driver/protocol5/link/quen50_command_codec.h"
#include "driver/utils/cmd_buf.h"

namespace Plix10::FiscalPrinter::Quen::FnAnswer {

// `width` bytes from `offset`, least significant first.
uint64_t unsignedAt(const Utils::CmdBuf& block, int offset, int width);
inline uint32_t u16At(const Utils::CmdBuf& block, int offset) {
  return static_cast<uint32_t>(unsignedAt(block, offset, 2));
}
inline uint32_t u32At(const Utils::CmdBuf& block, int offset) {
  return static_cast<uint32_t>(unsignedAt(block, offset, 4));
}
// Kopecks of `width` bytes as roubles.
double moneyAt(const Utils::CmdBuf& block, int offset, int width);
// Year within the century, month, day, hour, minute; all zero gives 0.
time_t dateTimeAt(const Utils::CmdBuf& block, int offset);
// The same five bytes taken as calendar fields as they are, with no
// special meaning for zero bytes (the stored documents' headers).
time_t calendarAt(const Utils::CmdBuf& block, int offset);
// Up to `count` bytes of CP866 text from `offset`, cut at the block's end.
std::wstring textAt(const Utils::CmdBuf& block, size_t offset, size_t count);
std::wstring trimmedTextAt(const Utils::CmdBuf& block, size_t offset, size_t count);
bool bitAt(const Utils::CmdBuf& block, int offset, int bit);

// A document number as the storage's requests carry it: four bytes,
// least significant first.
Utils::CmdBuf documentNumberBytes(uint32_t number);

// The fiscal sign as printed: ten decimal digits, zeros in front.
std::wstring fiscalSignText(uint32_t sign);

// Field `index` (from 0) as text; empty when the answer lacks it.
std::wstring fieldText(const Fields& answer, size_t index);
uint32_t fieldNumber(const Fields& answer, size_t index);
int64_t fieldSigned(const Fields& answer, size_t index);
// The register's date-time text "DDMMYYHHMMSS" as seconds since 1970.
time_t fieldDateTime(const Fields& answer, size_t index, bool ignoreSeconds);

// Appends printable outputs, in call order, to the operation's list.
class Output {
 public:
  explicit Output(Utils::Properties& out) : out_(out) {}
  void integer(int id, uint32_t value);
  void boolean(int id, bool value);
  void money(int id, double value);
  void text(int id, const std::wstring& value);
  void dateTime(int id, time_t value);
  void bytes(int id, const Utils::CmdBuf& value);
  void fnBytes(int id, const Utils::CmdBuf& value);
  void add(std::unique_ptr<Utils::Property> value) { out_.append(std::move(value)); }
  bool has(int id) const;

 private:
  Utils::Properties& out_;
};

}  // namespace Plix10::FiscalPrinter::Quen::FnAnswer
