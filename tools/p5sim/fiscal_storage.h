// The fiscal storage behind the register's pass-through: code byte "4", the
// storage's command byte and at most one data field. Its answer is one
// binary field; its refusals arrive as the register's result codes.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tools/p5sim/command_layer.h"
#include "tools/p5sim/fn_document_tlv.h"
#include "tools/p5sim/fn_query_blocks.h"
#include "tools/p5sim/keys_renewal.h"
#include "tools/p5sim/marking_storage.h"

namespace P5Sim {

namespace FnCommand {
constexpr uint8_t kShiftStatus = 0x10;
constexpr uint8_t kStatus = 0x30;
constexpr uint8_t kSerial = 0x31;
constexpr uint8_t kRegistrationResult = 0x43;
constexpr uint8_t kRegistrationParameter = 0x44;
}  // namespace FnCommand

// The code of a pass-through command, as the command layer keys it.
inline std::string fnCode(uint8_t command) { return std::string("4") + static_cast<char>(command); }

// Year within the century, month, day, hour, minute: one byte each.
struct FnDateTime {
  uint8_t year = 26;
  uint8_t month = 1;
  uint8_t day = 15;
  uint8_t hour = 10;
  uint8_t minute = 30;
};

// "DDMMYYHHMM00", as the storage's reports and results give a date: each
// field two digits whatever its byte holds, so the text keeps its twelve places.
std::string dateTimeText(const FnDateTime& at);

// The 30-byte status block of 0x30.
struct FnStatus {
  uint8_t phase = 3;  // fiscal mode
  uint8_t currentDocument = 0;
  uint8_t documentData = 0;
  uint8_t warnings = 0;
  FnDateTime lastDocumentDateTime;
  std::string serial = "9999078900012345";  // 16 characters; cut or padded with spaces
  uint32_t lastDocumentNumber = 1;
};

// The shift block of 0x10.
struct FnShift {
  bool open = false;
  uint16_t number = 0;
  uint16_t receiptNumber = 0;
};

// The result block of one registration (0x43). The driver reads bytes 37
// to 39; the rest is laid out as a storage lays it out.
struct FnRegistrationResult {
  FnDateTime dateTime;
  std::string userVatin = "770000000001";               // 12 characters
  std::string registrationNumber = "0000000001012345";  // 20 characters
  uint8_t taxSystems = 0x01;
  uint8_t workMode = 0x00;
  uint8_t extendedWorkMode = 0x00;
  uint32_t documentNumber = 1;
  uint32_t fiscalSign = 0x12345678;
};

// One fiscal document the storage holds: what the register closed, as the
// storage's queries and the journal read it back.
struct FnDocument {
  uint32_t number = 0;
  FnDateTime dateTime;
  uint32_t fiscalSign = 0;
  // The document's format type: 1 registration, 2 shift opening, 3 receipt,
  // 5 shift closing, 21 settlement state report, 31 correction receipt...
  uint8_t type = 0;
  uint16_t shiftNumber = 0;
  // Receipts: the operation (1 sale, 2 sale return, 3 buy, 4 buy return)
  // and the total in kopecks, with the paid sums per payment type.
  uint8_t operation = 0;
  uint64_t sum = 0;
  std::map<int, uint64_t> payments;
  // The document's tags as the storage hands them out (TLV records), where
  // the register passed any.
  Bytes tlv;
};

struct FnCall {
  uint8_t command = 0;
  Bytes data;
};

struct FiscalStorage {
  FnStatus status;
  FnShift shift;
  std::map<uint8_t, FnRegistrationResult> registrations;  // by registration number
  // TLV records per registration number and tag, as 0x44 answers them.
  std::map<std::pair<uint8_t, uint16_t>, Bytes> parameters;
  // Commands the storage refuses, with the register's result code.
  std::map<uint8_t, uint16_t> errors;
  std::vector<FnCall> calls;
  // Every fiscal document closed, in number order.
  std::vector<FnDocument> documents;
  // What the storage's queries about itself and its documents answer.
  FnQueryBlocks queries;
  // The marking commands' scripted answers and what they received.
  FnMarking marking;
  // The key renewal's state, request and answers.
  FnKeys keys;
  // The TLV readings of documents and registrations, and the counters.
  FnTlvReading tlvReading;
  FnCounters counters;

  // Stores a closed document under the next number, with the last
  // document's date-time and a fiscal sign made from its number, and
  // moves the status block's last document on. Answers the stored copy.
  const FnDocument& storeDocument(FnDocument document);
  // The stored document of that number, or null.
  const FnDocument* document(uint32_t number) const;

  // Stores one TLV record (tag, length, value; little-endian) for 0x44.
  void setParameter(uint8_t registration, uint16_t tag, const Bytes& value);

  Bytes statusBlock() const;
  Bytes shiftBlock() const;
  static Bytes resultBlock(const FnRegistrationResult& result);

  Reply run(uint8_t command, const Bytes& data);
};

}  // namespace P5Sim
