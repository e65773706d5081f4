/*
 * Builds the storage's counter blocks and its piecewise TLV readings. A start command renders one
 * stored document into FiscalStorage::tlvReading and answers with its type and length; the piece
 * commands then walk that buffer with a saved position until it runs out. The start must therefore
 * come before the pieces. Counter blocks are laid out afresh from FnCounters on each request.
 */
#include "tools/p5sim/fn_document_tlv.h"

#include <algorithm>
#include <ctime>
#include <map>

#include "tools/p5sim/fiscal_storage.h"
#include "tools/p5sim/result_codes.h"

namespace P5Sim {

namespace {

// Writes the low width bytes, least significant first, and drops higher bits silently: 1012 is
// 0x03F4, so width 2 gives F4 03.
void putTlvLE(Bytes& out, uint64_t value, int width) {
  for (int i = 0; i < width; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// Moves the caller's position forward, so repeated calls read on. With 250 bytes and a piece size
// of 100 the pieces are 100, 100 and 50 bytes, and the fourth call is refused. An empty buffer is
// refused at once. The piece size must be above zero for the position to advance.
Reply nextPiece(const Bytes& all, size_t& next, size_t pieceSize) {
  if (next >= all.size()) return Reply::refused(ResultCode::kFnNoMoreData);
  const size_t length = std::min(pieceSize, all.size() - next);
  Bytes piece(all.begin() + static_cast<std::ptrdiff_t>(next),
              all.begin() + static_cast<std::ptrdiff_t>(next + length));
  next += length;
  return Reply::ok({piece});
}

// Record layout is tag, length, value, all little-endian: tag 1054 with value 1 in one byte
// becomes 1E 04 01 00 01.
void putTlv(Bytes& out, uint16_t tag, uint64_t value, int width) {
  putTlvLE(out, tag, 2);
  putTlvLE(out, static_cast<uint64_t>(width), 2);
  putTlvLE(out, value, width);
}

// Tag 1077 as the storage keeps it: a byte for the kind of document, 0x04,
// then the fiscal sign, most significant byte first.
Bytes fiscalAttribute(const FnDocument& document) {
  // Document format type and its kind byte: registration, re-registration,
  // shift opening, shift closing, closing of the storage, settlement state,
  // receipt, correction receipt; any other kind is 0.
  static const std::map<uint8_t, uint8_t> kKinds = {{1, 0x21}, {11, 0x22}, {2, 0x23}, {5, 0x24},
                                                    {6, 0x25}, {21, 0x28}, {3, 0x31}, {31, 0x33}};
  const auto kind = kKinds.find(document.type);
  Bytes value{kind == kKinds.end() ? uint8_t{0} : kind->second, 0x04};
  for (int shift = 24; shift >= 0; shift -= 8) value.push_back(static_cast<uint8_t>(document.fiscalSign >> shift));
  return value;
}

// Only shortens: a limit at or above the block's size leaves it whole, with no padding.
Bytes cut(Bytes block, const std::optional<size_t>& size) {
  if (size && *size < block.size()) block.resize(*size);
  return block;
}

}  // namespace

// The size is 2 + 4 + 4 * (4 + 6 + 5 * 6 + 6 * 6) + 4 + 4 * (4 + 6) = 354 bytes. The receipt and
// correction totals are summed from the types, so they cannot disagree with the per-type counts.
Bytes FnCounters::sumBlock() const {
  Bytes out;
  putTlvLE(out, shift, 2);
  uint32_t receipts = 0, corrections = 0;
  for (const auto& t : types) receipts += t.receipts, corrections += t.corrections;
  putTlvLE(out, receipts, 4);
  for (const auto& t : types) {
    putTlvLE(out, t.receipts, 4);
    putTlvLE(out, t.sum, 6);
    for (uint64_t p : t.payments) putTlvLE(out, p, 6);
    for (uint64_t x : t.taxes) putTlvLE(out, x, 6);
  }
  putTlvLE(out, corrections, 4);
  for (const auto& t : types) {
    putTlvLE(out, t.corrections, 4);
    putTlvLE(out, t.correctionsSum, 6);
  }
  return cut(out, truncateTo);
}

Bytes FnCounters::quantityBlock() const {
  Bytes out;
  putTlvLE(out, shift, 2);
  uint32_t receipts = 0, corrections = 0;
  for (const auto& t : types) receipts += t.receipts, corrections += t.corrections;
  putTlvLE(out, receipts, 4);
  for (const auto& t : types) putTlvLE(out, t.receipts, 4);
  putTlvLE(out, corrections, 4);
  for (const auto& t : types) putTlvLE(out, t.corrections, 4);
  return cut(out, truncateTo);
}

// Unlike the other two blocks this one has no shift number: 4 + 4 * (4 + 6) = 44 bytes.
Bytes FnCounters::unsentBlock() const {
  Bytes out;
  uint32_t unsent = 0;
  for (const auto& t : types) unsent += t.unsent;
  putTlvLE(out, unsent, 4);
  for (const auto& t : types) {
    putTlvLE(out, t.unsent, 4);
    putTlvLE(out, t.unsentSum, 6);
  }
  return cut(out, truncateTo);
}

Bytes documentTlv(const FnDocument& document) {
  // Tags the register passed are returned unchanged; the records below are built only when there
  // are none.
  if (!document.tlv.empty()) return document.tlv;
  // What the storage holds of a document the register closed without
  // passing its tags: number, date-time, fiscal sign, and for receipts
  // the operation, total and cash.
  Bytes out;
  const FnDateTime& at = document.dateTime;
  std::tm fields{};
  // tm_year counts from 1900 and the stored year from 2000, so 26 becomes 126. Months in tm start
  // at zero.
  fields.tm_year = 100 + at.year;
  fields.tm_mon = at.month - 1;
  fields.tm_mday = at.day;
  fields.tm_hour = at.hour;
  fields.tm_min = at.minute;
  // timegm reads the fields as UTC, so the result does not depend on the machine's time zone.
  putTlv(out, 1012, static_cast<uint64_t>(timegm(&fields)), 4);
  putTlv(out, 1040, document.number, 4);
  const Bytes sign = fiscalAttribute(document);
  // The header is written by hand because the value is a six-byte string, not an integer that
  // putTlv could lay out.
  putTlvLE(out, 1077, 2);
  putTlvLE(out, sign.size(), 2);
  out.insert(out.end(), sign.begin(), sign.end());
  if (document.type == 3 || document.type == 31) {
    putTlv(out, 1054, document.operation, 1);
    putTlv(out, 1020, document.sum, 4);
    const auto cash = document.payments.find(0);
    // A receipt without a cash entry gets no 1031 record, while an entry of zero still produces
    // one.
    if (cash != document.payments.end()) putTlv(out, 1031, cash->second, 4);
  }
  return out;
}

std::optional<Reply> answerFnRecords(FiscalStorage& storage, uint8_t command, const Bytes& data) {
  FnTlvReading& reading = storage.tlvReading;
  switch (command) {
    case FnCommand::kSumCounters:
    case FnCommand::kQuantityCounters:
      // Exactly one byte is required, but its value does not affect the answer.
      if (data.size() != 1) return Reply::refused(ResultCode::kFnInvalidFormat);
      return Reply::ok(
          {command == FnCommand::kSumCounters ? storage.counters.sumBlock() : storage.counters.quantityBlock()});
    case FnCommand::kUnsentCounters:
      return Reply::ok({storage.counters.unsentBlock()});
    case FnCommand::kDocumentTlvStart: {
      if (data.size() != 4) return Reply::refused(ResultCode::kFnInvalidFormat);
      // Counts down one per well-formed request: with 2 set, two starts are refused and the third
      // is answered. Requests of the wrong length are refused earlier and use none up.
      if (reading.interruptions > 0) {
        --reading.interruptions;
        return Reply::refused(kFnQueryInterrupted);
      }
      // The top byte is widened to unsigned before the shift, since shifting it by 24 as a signed
      // int could overflow.
      const uint32_t number = data[0] | (data[1] << 8) | (data[2] << 16) | (static_cast<uint32_t>(data[3]) << 24);
      const FnDocument* document = storage.document(number);
      if (!document) return Reply::refused(ResultCode::kFnNoMoreData);
      // The rendered bytes are kept as a snapshot, so later changes to the document do not alter
      // the remaining pieces. A new start replaces the buffer and rewinds it; a refused start
      // leaves the previous reading in place.
      reading.document = documentTlv(*document);
      reading.documentNext = 0;
      Bytes header;
      putTlvLE(header, document->type, 2);
      putTlvLE(header, reading.document.size(), 2);
      return Reply::ok({header});
    }
    case FnCommand::kDocumentTlvPiece:
      return nextPiece(reading.document, reading.documentNext, reading.pieceSize);
    case FnCommand::kRegistrationTlvPiece:
      // This buffer and its position are separate from the document's, so the two readings can be
      // interleaved. The start of this reading is not handled in this switch.
      return nextPiece(reading.registration, reading.registrationNext, reading.pieceSize);
    default:
      // No value means the command is not one of these, which is different from a refusal.
      return std::nullopt;
  }
}

}  // namespace P5Sim
