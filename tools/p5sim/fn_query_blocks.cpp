/*
 * Answers queries about the storage's own state and its stored documents without changing
 * anything. answerFnQuery first looks for a preset block, then builds one from FnQueryBlocks
 * fields, from totals over the documents, or from a single document. Document blocks share a
 * header tail and take their body from documentBody, which chooses by document type and by plain
 * or long form. Multi-byte numbers are written little-endian and text has a fixed width, so field
 * order and widths are the format.
 */
#include "tools/p5sim/fn_query_blocks.h"

#include <iterator>

#include "tools/p5sim/fiscal_storage.h"

namespace P5Sim {

namespace {

// These values are compared with FnDocument::type and written out as the first byte of a plain
// document block, so they are part of the format.
constexpr uint8_t kRegistration = 1;
constexpr uint8_t kReceipt = 3;
constexpr uint8_t kReceiptForm = 4;
constexpr uint8_t kShiftOpening = 2;
constexpr uint8_t kShiftClosing = 5;
constexpr uint8_t kStorageClosing = 6;
constexpr uint8_t kReregistration = 11;
constexpr uint8_t kExchangeState = 21;
constexpr uint8_t kCorrection = 31;
constexpr uint8_t kFormCorrection = 41;

// Any other counters type makes totalsBlock count documents of all shifts; answerFnQuery lets only
// 0 and 1 through.
constexpr uint8_t kShiftCounters = 0;
constexpr int kPaymentKinds = 5;  // cash, electronic, prepaid, credit, other
constexpr int kTaxSums = 6;

void putBlockLE(Bytes& out, uint64_t value, int width) {
  for (int i = 0; i < width; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// Pads with spaces and cuts text that is too long: "12345" at width 12 is followed by seven
// spaces.
void putBlockText(Bytes& out, const std::string& text, size_t width) {
  for (size_t i = 0; i < width; ++i) out.push_back(i < text.size() ? static_cast<uint8_t>(text[i]) : ' ');
}

void putBlockDateTime(Bytes& out, const FnDateTime& at) {
  out.insert(out.end(), {at.year, at.month, at.day, at.hour, at.minute});
}

bool isReceipt(uint8_t type) { return type == kReceipt || type == kReceiptForm; }
bool isCorrection(uint8_t type) { return type == kCorrection || type == kFormCorrection; }

// A payment kind the document lacks counts as zero. Looking it up with find keeps the const map
// untouched.
uint64_t paid(const FnDocument& document, int kind) {
  const auto found = document.payments.find(kind);
  return found == document.payments.end() ? 0 : found->second;
}

// The counters the storage keeps per operation: for the open shift, or
// since the storage began.
Bytes totalsBlock(const FiscalStorage& storage, uint8_t countersType, uint8_t operation) {
  // The block is 4 + 6 + 5 * 6 + 6 * 6 + 4 + 6 = 86 bytes, and the size is the same when no
  // document matches.
  uint32_t receipts = 0, corrections = 0;
  uint64_t receiptSum = 0, correctionSum = 0;
  uint64_t payments[kPaymentKinds] = {};
  for (const FnDocument& document : storage.documents) {
    if (document.operation != operation) continue;
    // The shift filter compares with the storage's current shift number and does not look at
    // whether that shift is open.
    if (countersType == kShiftCounters && document.shiftNumber != storage.shift.number) continue;
    if (isReceipt(document.type)) {
      ++receipts;
      receiptSum += document.sum;
      for (int kind = 0; kind < kPaymentKinds; ++kind) payments[kind] += paid(document, kind);
    } else if (isCorrection(document.type)) {
      // Corrections add only to their own count and sum; their payments stay out of the per-kind
      // sums.
      ++corrections;
      correctionSum += document.sum;
    }
  }
  Bytes out;
  putBlockLE(out, receipts, 4);
  putBlockLE(out, receiptSum, 6);
  for (uint64_t sum : payments) putBlockLE(out, sum, 6);
  // Tax sums are written as zeros to hold their place, so the correction fields stay at their
  // offsets.
  for (int tax = 0; tax < kTaxSums; ++tax) putBlockLE(out, 0, 6);
  putBlockLE(out, corrections, 4);
  putBlockLE(out, correctionSum, 6);
  return out;
}

const FnRegistrationResult& latestRegistration(const FiscalStorage& storage) {
  // Static, because the function returns a reference that must outlive the call.
  static const FnRegistrationResult kNone;
  // The map is ordered by key, so the last entry is the registration with the highest number.
  return storage.registrations.empty() ? kNone : storage.registrations.rbegin()->second;
}

// The common part is 12 + 20 + 1 + 1 = 34 bytes. The plain form adds one byte for a
// re-registration. The long form adds 13, giving 47, and four more for a re-registration, giving
// 51.
Bytes registrationBody(const FiscalStorage& storage, const FnDocument& document, bool longForm) {
  const FnRegistrationResult& registration = latestRegistration(storage);
  const FnQueryBlocks& blocks = storage.queries;
  Bytes body;
  putBlockText(body, registration.userVatin, 12);
  putBlockText(body, registration.registrationNumber, 20);
  body.push_back(registration.taxSystems);
  body.push_back(registration.workMode);
  if (document.type == kStorageClosing) {
    // Closing the storage keeps only the two text fields, 12 + 20 = 32 bytes, in both forms. The
    // tax and mode bytes already added are dropped.
    body.resize(32);
    return body;
  }
  if (!longForm) {
    // The plain form reduces the reasons to a flag; the long form carries the whole value.
    if (document.type == kReregistration) body.push_back(blocks.reregistrationReasons != 0 ? 1 : 0);
    return body;
  }
  // Taken from the query fields, not from the extendedWorkMode of the registration result.
  body.push_back(blocks.extendedWorkMode);
  putBlockText(body, blocks.operatorVatin, 12);
  if (document.type == kReregistration) putBlockLE(body, blocks.reregistrationReasons, 4);
  return body;
}

// The plain body is 1 + 5 = 6 bytes. The long one adds 12 for the archive, 5 * 5 for payments and
// 6 * 5 for taxes, making 73, and 16 more if an attribute is set. Sums take five bytes here,
// against six in totalsBlock.
Bytes receiptBody(const FiscalStorage& storage, const FnDocument& document, bool longForm) {
  Bytes body{document.operation};
  putBlockLE(body, document.sum, 5);
  if (!longForm) return body;
  // The archive of fiscal signs: the document's sign and number, then the
  // storage's own filler.
  putBlockLE(body, document.fiscalSign, 4);
  putBlockLE(body, document.number, 4);
  putBlockLE(body, 0xA5A5A5A5u, 4);
  for (int kind = 0; kind < kPaymentKinds; ++kind) putBlockLE(body, paid(document, kind), 5);
  for (int tax = 0; tax < kTaxSums; ++tax) putBlockLE(body, 0, 5);
  const auto attribute = storage.queries.additionalAttribute.find(document.number);
  // Present only when an entry exists, which the flag in the extended header tells the reader, so
  // both must use the same lookup.
  if (attribute != storage.queries.additionalAttribute.end()) putBlockText(body, attribute->second, 16);
  return body;
}

Bytes documentBody(const FiscalStorage& storage, const FnDocument& document, bool longForm) {
  // A preset body wins over any document type and serves both forms. The header before it is still
  // generated.
  const auto set = storage.queries.bodies.find(document.number);
  if (set != storage.queries.bodies.end()) return set->second;
  switch (document.type) {
    case kRegistration:
    case kReregistration:
    case kStorageClosing:
      return registrationBody(storage, document, longForm);
    case kShiftOpening:
    case kShiftClosing: {
      Bytes body;
      putBlockLE(body, document.shiftNumber, 2);
      return body;
    }
    case kExchangeState: {
      Bytes body;
      // The counter is 16 bits wide but fills four bytes here; the exchange status block writes
      // the same counter in two.
      putBlockLE(body, storage.queries.unsentDocuments, 4);
      body.insert(body.end(), std::begin(storage.queries.oldestUnsentDate), std::end(storage.queries.oldestUnsentDate));
      return body;
    }
    default:
      if (isReceipt(document.type) || isCorrection(document.type)) return receiptBody(storage, document, longForm);
      return {};
  }
}

// Both forms share these 13 bytes: 5 of date-time, 4 of number, 4 of fiscal sign.
void putHeaderTail(Bytes& out, const FnDocument& document) {
  putBlockDateTime(out, document.dateTime);
  putBlockLE(out, document.number, 4);
  putBlockLE(out, document.fiscalSign, 4);
}

// Reads four bytes, least significant first, so 7E 03 02 01 is 0x0102037E. The caller must have
// checked the length.
uint32_t numberOf(const Bytes& data) {
  return static_cast<uint32_t>(data[0] | (data[1] << 8) | (data[2] << 16) | (static_cast<uint32_t>(data[3]) << 24));
}

std::optional<Reply> documentReply(const FiscalStorage& storage, uint8_t command, const Bytes& data) {
  if (data.size() != 4) return Reply::refused(ResultCode::kFnInvalidFormat);
  const uint32_t number = numberOf(data);
  if (command == FnCommand::kTicket) {
    // Tickets are looked up by number alone, so one can be answered even if no such document is
    // stored.
    const auto ticket = storage.queries.tickets.find(number);
    if (ticket == storage.queries.tickets.end()) return Reply::refused(ResultCode::kFnNoMoreData);
    const FnTicket& t = ticket->second;
    // With the default 18-byte sign the block is 5 + 18 + 4 = 27 bytes.
    Bytes block{t.year, t.month, t.day, t.hour, t.minute};
    block.insert(block.end(), t.operatorSign.begin(), t.operatorSign.end());
    putBlockLE(block, number, 4);
    return Reply::ok({block});
  }
  const FnDocument* document = storage.document(number);
  if (!document) return Reply::refused(ResultCode::kFnNoMoreData);
  if (command == FnCommand::kDocument) return Reply::ok({fnDocumentBlock(storage, *document)});
  return Reply::ok({fnExtendedDocumentBlock(storage, *document)});
}

}  // namespace

Bytes fnDocumentBlock(const FiscalStorage& storage, const FnDocument& document) {
  // The second byte tells whether an operator ticket is held for the document. A plain receipt
  // block is 2 + 13 + 6 = 21 bytes.
  Bytes block{document.type, static_cast<uint8_t>(storage.queries.tickets.count(document.number) ? 1 : 0)};
  putHeaderTail(block, document);
  const Bytes body = documentBody(storage, document, false);
  block.insert(block.end(), body.begin(), body.end());
  return block;
}

Bytes fnExtendedDocumentBlock(const FiscalStorage& storage, const FnDocument& document) {
  const uint8_t form = storage.queries.extendedForm;
  // For other form codes the reader gets the code byte followed by the whole plain block,
  // including its ticket flag.
  if (form != 1 && form != 2) {
    Bytes block{form};
    const Bytes plain = fnDocumentBlock(storage, document);
    block.insert(block.end(), plain.begin(), plain.end());
    return block;
  }
  const bool hasAttribute = storage.queries.additionalAttribute.count(document.number) != 0;
  // The long header has the attribute flag where the plain one has the ticket flag, and places it
  // before the type. A long receipt is 3 + 13 + 73 = 89 bytes, or 105 with an attribute.
  Bytes block{form, static_cast<uint8_t>(hasAttribute ? 1 : 0), document.type};
  putHeaderTail(block, document);
  const Bytes body = documentBody(storage, document, true);
  block.insert(block.end(), body.begin(), body.end());
  return block;
}

std::optional<Reply> answerFnQuery(const FiscalStorage& storage, uint8_t command, const Bytes& data) {
  const FnQueryBlocks& q = storage.queries;
  // This comes before any check of the request data, so a preset block answers malformed requests
  // too.
  const auto set = q.blocks.find(command);
  if (set != q.blocks.end()) return Reply::ok({set->second});
  Bytes block;
  switch (command) {
    case FnCommand::kExchangeStatus:
      block = {q.exchangeStatus, static_cast<uint8_t>(q.operatorMessageRead ? 1 : 0)};
      putBlockLE(block, q.unsentDocuments, 2);
      putBlockLE(block, q.firstUnsentDocument, 4);
      block.insert(block.end(), std::begin(q.firstUnsentDateTime), std::end(q.firstUnsentDateTime));
      return Reply::ok({block});
    case FnCommand::kVersion:
      putBlockText(block, q.version, 16);
      block.push_back(q.release ? 1 : 0);
      return Reply::ok({block});
    case FnCommand::kErrorDetail:
      return Reply::ok({q.errorDetail});
    case FnCommand::kTotals:
      // The length is tested first, so the indexing is reached only with two bytes present. The
      // first byte selects the counters, 0 or 1, and the second the operation, 1 to 4.
      if (data.size() != 2 || data[0] > 1 || data[1] < 1 || data[1] > 4) {
        return Reply::refused(ResultCode::kFnInvalidFormat);
      }
      return Reply::ok({totalsBlock(storage, data[0], data[1])});
    case FnCommand::kMaxFfd:
      return Reply::ok({Bytes{0x04, q.maxFfdCode}});
    case FnCommand::kValidity:
      // Only the length of the request is checked; its five bytes do not influence the answer.
      if (data.size() != 5) return Reply::refused(ResultCode::kFnInvalidFormat);
      putBlockLE(block, q.validityDays, 2);
      return Reply::ok({block});
    case FnCommand::kFreeMemory:
      putBlockLE(block, q.documentsLeft, 4);
      putBlockLE(block, q.freeMemory, 4);
      return Reply::ok({block});
    case FnCommand::kReceiptSize:
      return Reply::ok({q.receiptSizeBlock});
    case FnCommand::kKeysServer:
      if (data != Bytes{0x01}) return Reply::refused(ResultCode::kFnInvalidFormat);
      // The width is the text's own length, so the address goes out without padding.
      putBlockText(block, q.keysServer, q.keysServer.size());
      return Reply::ok({block});
    case FnCommand::kDocument:
    case FnCommand::kTicket:
    case FnCommand::kDocumentExtended:
      return documentReply(storage, command, data);
    default:
      // No value leaves the command to the caller, while a refusal would be a final answer.
      return std::nullopt;
  }
}

}  // namespace P5Sim
