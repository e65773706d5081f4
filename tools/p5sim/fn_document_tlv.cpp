#include "tools/p5sim/fn_document_tlv.h"

#include <algorithm>
#include <ctime>

#include "tools/p5sim/fiscal_storage.h"
#include "tools/p5sim/result_codes.h"

namespace P5Sim {

namespace {

void putTlvLE(Bytes& out, uint64_t value, int width) {
  for (int i = 0; i < width; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

Reply nextPiece(const Bytes& all, size_t& next, size_t pieceSize) {
  if (next >= all.size()) return Reply::refused(ResultCode::kFnNoMoreData);
  const size_t length = std::min(pieceSize, all.size() - next);
  Bytes piece(all.begin() + static_cast<std::ptrdiff_t>(next),
              all.begin() + static_cast<std::ptrdiff_t>(next + length));
  next += length;
  return Reply::ok({piece});
}

void putTlv(Bytes& out, uint16_t tag, uint64_t value, int width) {
  putTlvLE(out, tag, 2);
  putTlvLE(out, static_cast<uint64_t>(width), 2);
  putTlvLE(out, value, width);
}

Bytes cut(Bytes block, const std::optional<size_t>& size) {
  if (size && *size < block.size()) block.resize(*size);
  return block;
}

}  // namespace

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
  if (!document.tlv.empty()) return document.tlv;
  // What the storage holds of a document the register closed without
  // passing its tags: number, date-time, fiscal sign, and for receipts
  // the operation, total and cash.
  Bytes out;
  const FnDateTime& at = document.dateTime;
  std::tm fields{};
  fields.tm_year = 100 + at.year;
  fields.tm_mon = at.month - 1;
  fields.tm_mday = at.day;
  fields.tm_hour = at.hour;
  fields.tm_min = at.minute;
  putTlv(out, 1012, static_cast<uint64_t>(timegm(&fields)), 4);
  putTlv(out, 1040, document.number, 4);
  putTlv(out, 1077, document.fiscalSign, 4);
  if (document.type == 3 || document.type == 31) {
    putTlv(out, 1054, document.operation, 1);
    putTlv(out, 1020, document.sum, 4);
    const auto cash = document.payments.find(0);
    if (cash != document.payments.end()) putTlv(out, 1031, cash->second, 4);
  }
  return out;
}

std::optional<Reply> answerFnRecords(FiscalStorage& storage, uint8_t command, const Bytes& data) {
  FnTlvReading& reading = storage.tlvReading;
  switch (command) {
    case FnCommand::kSumCounters:
    case FnCommand::kQuantityCounters:
      if (data.size() != 1) return Reply::refused(ResultCode::kFnInvalidFormat);
      return Reply::ok(
          {command == FnCommand::kSumCounters ? storage.counters.sumBlock() : storage.counters.quantityBlock()});
    case FnCommand::kUnsentCounters:
      return Reply::ok({storage.counters.unsentBlock()});
    case FnCommand::kDocumentTlvStart: {
      if (data.size() != 4) return Reply::refused(ResultCode::kFnInvalidFormat);
      if (reading.interruptions > 0) {
        --reading.interruptions;
        return Reply::refused(kFnQueryInterrupted);
      }
      const uint32_t number = data[0] | (data[1] << 8) | (data[2] << 16) | (static_cast<uint32_t>(data[3]) << 24);
      const FnDocument* document = storage.document(number);
      if (!document) return Reply::refused(ResultCode::kFnNoMoreData);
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
      return nextPiece(reading.registration, reading.registrationNext, reading.pieceSize);
    default:
      return std::nullopt;
  }
}

}  // namespace P5Sim
