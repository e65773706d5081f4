/*
 * Models the storage as plain data plus one entry point, run, which turns a command byte and its
 * data into a reply. Status, shift, serial and registration commands are answered here from the
 * fields; the others go to the query, record, marking and key helpers, which work on the same
 * object. Closed documents enter through storeDocument, which also moves the last number and so
 * changes the next status block. Multi-byte numbers are written least significant byte first.
 */
#include "tools/p5sim/fiscal_storage.h"

#include <cstdio>

namespace P5Sim {

namespace {

// Writes exactly the given width, cutting a longer text and padding a shorter one with spaces, so
// that the fields behind it keep their offsets.
void putText(Bytes& out, const std::string& text, size_t width) {
  for (size_t i = 0; i < width; ++i) out.push_back(i < text.size() ? static_cast<uint8_t>(text[i]) : ' ');
}

// Higher bytes that do not fit the width are dropped; the width may be at most 4, the size of the
// value.
void putLittleEndian(Bytes& out, uint32_t value, int width) {
  for (int i = 0; i < width; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

void putDateTime(Bytes& out, const FnDateTime& at) {
  out.insert(out.end(), {at.year, at.month, at.day, at.hour, at.minute});
}

constexpr uint16_t kAllTags = 0xFFFF;

}  // namespace

std::string dateTimeText(const FnDateTime& at) {
  char text[16];
  // The remainders hold each field to two digits, so the text is 12 characters and fits the buffer
  // with its end mark. The default date gives "150126103000".
  std::snprintf(text, sizeof text, "%02u%02u%02u%02u%02u00", at.day % 100u, at.month % 100u, at.year % 100u,
                at.hour % 100u, at.minute % 100u);
  return text;
}

// Tag 0x0411 with the value "AB" is kept as 11 04 02 00 41 42. Setting the same registration and
// tag again replaces the record.
void FiscalStorage::setParameter(uint8_t registration, uint16_t tag, const Bytes& value) {
  Bytes record;
  putLittleEndian(record, tag, 2);
  putLittleEndian(record, static_cast<uint32_t>(value.size()), 2);
  record.insert(record.end(), value.begin(), value.end());
  parameters[{registration, tag}] = record;
}

// The parts add up to 5 + 5 + 16 + 4 = 30 bytes. The shift byte comes from the shift itself, so
// this block and the shift block agree.
Bytes FiscalStorage::statusBlock() const {
  // Phase, current document, its data, shift state, warnings; then the
  // last document's date-time, the storage number and the document number.
  Bytes out{status.phase, status.currentDocument, status.documentData, static_cast<uint8_t>(shift.open ? 1 : 0),
            status.warnings};
  putDateTime(out, status.lastDocumentDateTime);
  putText(out, status.serial, 16);
  putLittleEndian(out, status.lastDocumentNumber, 4);
  return out;
}

Bytes FiscalStorage::shiftBlock() const {
  Bytes out{static_cast<uint8_t>(shift.open ? 1 : 0)};
  putLittleEndian(out, shift.number, 2);
  putLittleEndian(out, shift.receiptNumber, 2);
  return out;
}

Bytes FiscalStorage::resultBlock(const FnRegistrationResult& result) {
  Bytes out;
  putDateTime(out, result.dateTime);               // 0-4
  putText(out, result.userVatin, 12);              // 5-16
  putText(out, result.registrationNumber, 20);     // 17-36
  out.push_back(result.taxSystems);                // 37
  out.push_back(result.workMode);                  // 38
  out.push_back(result.extendedWorkMode);          // 39
  putLittleEndian(out, result.documentNumber, 4);  // 40-43
  putLittleEndian(out, result.fiscalSign, 4);      // 44-47
  return out;
}

// Number, date-time and fiscal sign given by the caller are overwritten. The returned reference
// points into the vector, so the next stored document may invalidate it; copy what is needed
// longer.
const FnDocument& FiscalStorage::storeDocument(FnDocument document) {
  document.number = status.lastDocumentNumber + 1;
  document.dateTime = status.lastDocumentDateTime;
  // Any stable number will do; real signs look random.
  document.fiscalSign = 0x9E3779B9u * document.number;
  status.lastDocumentNumber = document.number;
  documents.push_back(std::move(document));
  return documents.back();
}

// Documents counted before the first one stored here are not found: with the default last number,
// 1 gives null and the first stored document is 2. The pointer holds until the vector changes.
const FnDocument* FiscalStorage::document(uint32_t number) const {
  for (const FnDocument& stored : documents) {
    if (stored.number == number) return &stored;
  }
  return nullptr;
}

Reply FiscalStorage::run(uint8_t command, const Bytes& data) {
  // Recorded first, so refused calls appear in the list too.
  calls.push_back({command, data});
  const auto error = errors.find(command);
  // A scripted refusal takes precedence over the key renewal and over the normal answers.
  if (error != errors.end()) return Reply::refused(error->second);
  // The key commands get the next chance; what they leave unanswered falls through to the switch.
  if (auto reply = runFnKeys(keys, command, data)) return *reply;
  switch (command) {
    case FnCommand::kStatus:
      return Reply::ok({statusBlock()});
    case FnCommand::kShiftStatus:
      return Reply::ok({shiftBlock()});
    case FnCommand::kSerial: {
      Bytes serial;
      putText(serial, status.serial, 16);
      return Reply::ok({serial});
    }
    case FnCommand::kRegistrationResult: {
      if (data.size() != 1) return Reply::refused(ResultCode::kFnInvalidFormat);
      const auto found = registrations.find(data[0]);
      if (found == registrations.end()) return Reply::refused(ResultCode::kFnNoMoreData);
      return Reply::ok({resultBlock(found->second)});
    }
    case FnCommand::kRegistrationParameter: {
      if (data.size() != 3) return Reply::refused(ResultCode::kFnInvalidFormat);
      const uint8_t registration = data[0];
      // The tag follows the registration number, low byte first: 03 11 04 asks registration 3 for
      // tag 0x0411.
      const uint16_t tag = static_cast<uint16_t>(data[1] | (data[2] << 8));
      if (tag == kAllTags) {
        // Every record of the registration, which the storage then hands
        // out piece by piece; a registration it never made has none.
        Bytes all;
        // The map is ordered by registration and then tag, so the records are joined in ascending
        // tag order.
        for (const auto& [key, record] : parameters) {
          if (key.first == registration) all.insert(all.end(), record.begin(), record.end());
        }
        // Refusing before the assignment leaves an earlier reading in place.
        if (all.empty()) return Reply::refused(ResultCode::kFnNoMoreData);
        tlvReading.registration = all;
        // Starts the piecewise reading from the beginning again, even if an earlier one was half
        // done.
        tlvReading.registrationNext = 0;
        return Reply::ok({all});
      }
      const auto found = parameters.find({registration, tag});
      if (found == parameters.end()) return Reply::refused(ResultCode::kFnNoMoreData);
      return Reply::ok({found->second});
    }
    case FnCommand::kExchangeStatus:
    case FnCommand::kVersion:
    case FnCommand::kErrorDetail:
    case FnCommand::kTotals:
    case FnCommand::kMaxFfd:
    case FnCommand::kValidity:
    case FnCommand::kFreeMemory:
    case FnCommand::kDocument:
    case FnCommand::kTicket:
    case FnCommand::kDocumentExtended:
    case FnCommand::kReceiptSize:
    case FnCommand::kKeysServer:
      // The result is dereferenced unchecked, so a code belongs in this list just when
      // answerFnQuery answers it; the record commands below depend on answerFnRecords in the same
      // way.
      return *answerFnQuery(*this, command, data);
    case 0xB1:
    case 0xB5:
    case 0xB6:
    case 0xB2:
    case 0xB3:
      return runFnMarking(marking, command, data);
    case FnCommand::kSumCounters:
    case FnCommand::kQuantityCounters:
    case FnCommand::kUnsentCounters:
    case FnCommand::kDocumentTlvStart:
    case FnCommand::kDocumentTlvPiece:
    case FnCommand::kRegistrationTlvPiece:
      return *answerFnRecords(*this, command, data);
    default:
      return Reply::refused(ResultCode::kFnInvalidCommand);
  }
}

}  // namespace P5Sim
