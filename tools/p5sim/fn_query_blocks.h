// What the fiscal storage answers to the queries about itself and its
// stored documents: named fields a test sets, the totals of the receipts it
// holds, and its documents in the plain and the extended form, built from
// FiscalStorage::documents.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "tools/p5sim/command_layer.h"

namespace P5Sim {

struct FiscalStorage;
struct FnDocument;

namespace FnCommand {
constexpr uint8_t kExchangeStatus = 0x20;
constexpr uint8_t kVersion = 0x33;
constexpr uint8_t kErrorDetail = 0x35;
constexpr uint8_t kTotals = 0x38;
constexpr uint8_t kMaxFfd = 0x3A;
constexpr uint8_t kValidity = 0x3B;
constexpr uint8_t kFreeMemory = 0x3D;
constexpr uint8_t kDocument = 0x40;
constexpr uint8_t kTicket = 0x41;
constexpr uint8_t kDocumentExtended = 0x50;
constexpr uint8_t kReceiptSize = 0xA7;
constexpr uint8_t kKeysServer = 0xD7;
}  // namespace FnCommand

// The operator's ticket for one document (0x41).
struct FnTicket {
  uint8_t year = 26, month = 1, day = 15, hour = 11, minute = 0;
  Bytes operatorSign = Bytes(18, 0x5A);
};

struct FnQueryBlocks {
  // 0x20: exchange with the fiscal-data operator.
  uint8_t exchangeStatus = 0;
  bool operatorMessageRead = false;
  uint16_t unsentDocuments = 0;
  uint32_t firstUnsentDocument = 0;
  uint8_t firstUnsentDateTime[5] = {0, 0, 0, 0, 0};
  // 0x33: the storage's firmware text (16 characters) and build.
  std::string version = "FN-FW 2.0.17    ";
  bool release = true;
  // 0x35, 0x3A (the storage's highest FFD code), 0x3B, 0x3D.
  Bytes errorDetail = {0x01, 0x02, 0x03};
  uint8_t maxFfdCode = 4;
  uint16_t validityDays = 400;
  uint32_t documentsLeft = 250000;
  uint32_t freeMemory = 32768;
  // 0xA7: free bytes for the receipt and for marked items.
  Bytes receiptSizeBlock = {0x10, 0x27, 0, 0, 0xE8, 0x03, 0, 0};
  // 0xD7 with data 01: the keys server's address.
  std::string keysServer = "keys.test:7790";
  // 0x50's form code: 1 and 2 are the long form, others the plain layout.
  uint8_t extendedForm = 1;
  // Documents whose operator ticket arrived (0x41, and the plain form's flag).
  std::map<uint32_t, FnTicket> tickets;
  // Tag 1192 of a receipt, by document number (long form only).
  std::map<uint32_t, std::string> additionalAttribute;
  // Registration documents: the operator's taxpayer number, the extended
  // work mode and the re-registration reasons.
  std::string operatorVatin = "7704211201  ";
  uint8_t extendedWorkMode = 0;
  uint32_t reregistrationReasons = 0x01;
  // Exchange state documents: the date of the oldest unsent document.
  uint8_t oldestUnsentDate[3] = {0, 0, 0};
  // A body that replaces the generated one, by document number.
  std::map<uint32_t, Bytes> bodies;
  // A block that answers a command as it is, in place of the generated one.
  std::map<uint8_t, Bytes> blocks;
};

// The answer to one of the commands above, or nothing for another one.
std::optional<Reply> answerFnQuery(const FiscalStorage& storage, uint8_t command, const Bytes& data);

// A stored document's blocks: the plain form (0x40) and the extended one
// (0x50, starting with the form code).
Bytes fnDocumentBlock(const FiscalStorage& storage, const FnDocument& document);
Bytes fnExtendedDocumentBlock(const FiscalStorage& storage, const FnDocument& document);

}  // namespace P5Sim
