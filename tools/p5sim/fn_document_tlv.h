// The storage's TLV reading of one stored document (0x45 then 0x46 piece by
// piece) or of one registration (0x44 with tag 0xFFFF then 0x47), and its
// counters per receipt type (0x36, 0x37, 0x39) laid out from named fields.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "tools/p5sim/command_layer.h"

namespace P5Sim {

struct FiscalStorage;

namespace FnCommand {
constexpr uint8_t kSumCounters = 0x36;
constexpr uint8_t kQuantityCounters = 0x37;
constexpr uint8_t kUnsentCounters = 0x39;
constexpr uint8_t kDocumentTlvStart = 0x45;
constexpr uint8_t kDocumentTlvPiece = 0x46;
constexpr uint8_t kRegistrationTlvPiece = 0x47;
}  // namespace FnCommand

// The storage's "query interrupted" refusal.
constexpr uint16_t kFnQueryInterrupted = 0x3499;

struct FnTlvReading {
  size_t pieceSize = 100;
  // Refuses that many 0x45 with the interrupted code before answering.
  int interruptions = 0;
  // Pending pieces of the document (0x46) and of the registration (0x47).
  Bytes document, registration;
  size_t documentNext = 0, registrationNext = 0;
};

// Counters of one receipt type (sale, sale return, buy, buy return).
struct FnTypeCounters {
  uint32_t receipts = 0;
  uint64_t sum = 0;                    // kopecks
  std::array<uint64_t, 5> payments{};  // cash, electronically, prepaid, credit, other
  std::array<uint64_t, 6> taxes{};     // VAT20, VAT120, VAT10, VAT110, VAT0, no VAT
  uint32_t corrections = 0;
  uint64_t correctionsSum = 0;
  uint32_t unsent = 0;
  uint64_t unsentSum = 0;
};

struct FnCounters {
  uint16_t shift = 0;
  std::array<FnTypeCounters, 4> types{};
  // Answers shorter than their layouts, as a damaged storage might send.
  std::optional<size_t> truncateTo;

  Bytes sumBlock() const;       // 354 bytes
  Bytes quantityBlock() const;  // 42 bytes
  Bytes unsentBlock() const;    // 44 bytes
};

struct FnDocument;
// The document's TLV records: those the register passed, or else records
// made from what the storage keeps of it.
Bytes documentTlv(const FnDocument& document);

std::optional<Reply> answerFnRecords(FiscalStorage& storage, uint8_t command, const Bytes& data);

}  // namespace P5Sim
