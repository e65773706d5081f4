// The data types of the fiscal-storage query, each a function that sends
// its commands through the device and appends its outputs. The entry point
// (Quen50FiscalPrinter::queryFNData) reads the inputs once and picks the
// function by LIBPLIX_PARAM_FN_DATA_TYPE.
#pragma once

#include <cstdint>
#include <map>

#include "driver/params/properties.h"
#include "driver/protocol5/queries/fn_answer_reader.h"

namespace Plix10::FiscalPrinter::Quen {

class Quen50FiscalPrinter;

// The seven inputs a data type may read, each by its last occurrence.
class FnQueryInputs {
 public:
  explicit FnQueryInputs(const Utils::Properties& in);
  const Utils::Property* find(int id) const;
  // Error 8 naming the parameter when it is missing.
  const Utils::Property& require(int id) const;

 private:
  std::map<int, const Utils::Property*> last_;
};

// A fiscal-channel command named by its two code characters.
Fields queryFiscalText(Quen50FiscalPrinter& device, const char code[3], const Fields& fields = {});

using FnDataQuery = void (*)(Quen50FiscalPrinter& device, const FnQueryInputs& inputs, FnAnswer::Output& out);

// The storage's state, exchange and counters.
void fnTagValue(Quen50FiscalPrinter& device, const FnQueryInputs& inputs, FnAnswer::Output& out);
void fnInfo(Quen50FiscalPrinter& device, const FnQueryInputs& inputs, FnAnswer::Output& out);
void fnLastRegistration(Quen50FiscalPrinter& device, const FnQueryInputs& inputs, FnAnswer::Output& out);
void fnLastDocument(Quen50FiscalPrinter& device, const FnQueryInputs& inputs, FnAnswer::Output& out);
void fnShift(Quen50FiscalPrinter& device, const FnQueryInputs& inputs, FnAnswer::Output& out);
void fnFfdVersions(Quen50FiscalPrinter& device, const FnQueryInputs& inputs, FnAnswer::Output& out);
void fnValidity(Quen50FiscalPrinter& device, const FnQueryInputs& inputs, FnAnswer::Output& out);
void fnDocumentsCountInShift(Quen50FiscalPrinter& device, const FnQueryInputs& inputs, FnAnswer::Output& out);
void fnErrorDetail(Quen50FiscalPrinter& device, const FnQueryInputs& inputs, FnAnswer::Output& out);
void fnValidityDays(Quen50FiscalPrinter& device, const FnQueryInputs& inputs, FnAnswer::Output& out);
void fnFreeMemory(Quen50FiscalPrinter& device, const FnQueryInputs& inputs, FnAnswer::Output& out);
void fnReceiptSize(Quen50FiscalPrinter& device, const FnQueryInputs& inputs, FnAnswer::Output& out);
void fnTotals(Quen50FiscalPrinter& device, const FnQueryInputs& inputs, FnAnswer::Output& out);

// The exchanges with the fiscal-data operator, the marking system and the
// keys server.
void fnOfdExchangeStatus(Quen50FiscalPrinter& device, const FnQueryInputs& inputs, FnAnswer::Output& out);
void fnErrors(Quen50FiscalPrinter& device, const FnQueryInputs& inputs, FnAnswer::Output& out);
void fnIsmErrors(Quen50FiscalPrinter& device, const FnQueryInputs& inputs, FnAnswer::Output& out);
void fnIsmExchangeStatus(Quen50FiscalPrinter& device, const FnQueryInputs& inputs, FnAnswer::Output& out);
void fnMarkingModeStatus(Quen50FiscalPrinter& device, const FnQueryInputs& inputs, FnAnswer::Output& out);
void fnCheckMarkTime(Quen50FiscalPrinter& device, const FnQueryInputs& inputs, FnAnswer::Output& out);
void fnNotificationStatus(Quen50FiscalPrinter& device, const FnQueryInputs& inputs, FnAnswer::Output& out);
void fnKeysUpdateDateTime(Quen50FiscalPrinter& device, const FnQueryInputs& inputs, FnAnswer::Output& out);

// The stored documents.
void fnLastReceipt(Quen50FiscalPrinter& device, const FnQueryInputs& inputs, FnAnswer::Output& out);
void fnTicketByDocumentNumber(Quen50FiscalPrinter& device, const FnQueryInputs& inputs, FnAnswer::Output& out);
void fnDocumentByNumber(Quen50FiscalPrinter& device, const FnQueryInputs& inputs, FnAnswer::Output& out);

// The registration.
void fnRegistrationInfo(Quen50FiscalPrinter& device, const FnQueryInputs& inputs, FnAnswer::Output& out);
void fnRegistrationTlv(Quen50FiscalPrinter& device, const FnQueryInputs& inputs, FnAnswer::Output& out);

}  // namespace Plix10::FiscalPrinter::Quen
