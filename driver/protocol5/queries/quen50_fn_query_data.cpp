// The fiscal-storage query: the no-storage emulator answers first, then
// the register's storage by data type.
#include <iterator>

#include "driver/capi/libplix10.h"
#include "driver/frame/operation_inputs.h"
#include "driver/protocol5/link/quen50_fiscal_printer.h"
#include "driver/protocol5/queries/fn_query_data.h"

namespace Plix10::FiscalPrinter::Quen {

namespace {

constexpr int kInputIds[] = {
    LIBPLIX_PARAM_FN_DATA_TYPE,        LIBPLIX_PARAM_TAG_NUMBER,   LIBPLIX_PARAM_DOCUMENT_NUMBER,
    LIBPLIX_PARAM_REGISTRATION_NUMBER, LIBPLIX_PARAM_RECEIPT_TYPE, LIBPLIX_PARAM_FN_COUNTERS_TYPE,
    LIBPLIX_PARAM_DATE_TIME,
};

// Indexed by the data type's value.
constexpr FnDataQuery kDataQueries[] = {
    fnTagValue,                // LIBPLIX_FNDT_TAG_VALUE
    fnOfdExchangeStatus,       // LIBPLIX_FNDT_OFD_EXCHANGE_STATUS
    fnInfo,                    // LIBPLIX_FNDT_FN_INFO
    fnLastRegistration,        // LIBPLIX_FNDT_LAST_REGISTRATION
    fnLastReceipt,             // LIBPLIX_FNDT_LAST_RECEIPT
    fnLastDocument,            // LIBPLIX_FNDT_LAST_DOCUMENT
    fnShift,                   // LIBPLIX_FNDT_SHIFT
    fnFfdVersions,             // LIBPLIX_FNDT_FFD_VERSIONS
    fnValidity,                // LIBPLIX_FNDT_VALIDITY
    fnRegistrationInfo,        // LIBPLIX_FNDT_REG_INFO
    fnDocumentsCountInShift,   // LIBPLIX_FNDT_DOCUMENTS_COUNT_IN_SHIFT
    fnErrors,                  // LIBPLIX_FNDT_ERRORS
    fnTicketByDocumentNumber,  // LIBPLIX_FNDT_TICKET_BY_DOC_NUMBER
    fnDocumentByNumber,        // LIBPLIX_FNDT_DOCUMENT_BY_NUMBER
    fnRegistrationTlv,         // LIBPLIX_FNDT_REGISTRATION_TLV
    fnErrorDetail,             // LIBPLIX_FNDT_ERROR_DETAIL
    fnValidityDays,            // LIBPLIX_FNDT_VALIDITY_DAYS
    fnFreeMemory,              // LIBPLIX_FNDT_FREE_MEMORY
    fnTotals,                  // LIBPLIX_FNDT_TOTALS
    fnIsmErrors,               // LIBPLIX_FNDT_ISM_ERRORS
    fnIsmExchangeStatus,       // LIBPLIX_FNDT_ISM_EXCHANGE_STATUS
    fnMarkingModeStatus,       // LIBPLIX_FNDT_MARKING_MODE_STATUS
    fnCheckMarkTime,           // LIBPLIX_FNDT_CHECK_MARK_TIME
    fnReceiptSize,             // LIBPLIX_FNDT_RECEIPT_SIZE
    fnNotificationStatus,      // LIBPLIX_FNDT_NOTIFICATION_STATUS
    fnKeysUpdateDateTime,      // LIBPLIX_FNDT_FNM_KEYS_UPDATE_DATE_TIME
};
static_assert(std::size(kDataQueries) == LIBPLIX_FNDT_FNM_KEYS_UPDATE_DATE_TIME + 1);

}  // namespace

FnQueryInputs::FnQueryInputs(const Utils::Properties& in) {
  for (const Utils::Property* value : in) {
    for (int id : kInputIds) {
      if (value->id() == id) last_[id] = value;
    }
  }
}

const Utils::Property* FnQueryInputs::find(int id) const {
  const auto found = last_.find(id);
  return found == last_.end() ? nullptr : found->second;
}

const Utils::Property& FnQueryInputs::require(int id) const {
  const Utils::Property* value = find(id);
  if (!value) throw Utils::NoRequiredParamException(id);
  return *value;
}

Fields queryFiscalText(Quen50FiscalPrinter& device, const char code[3], const Fields& fields) {
  return device.queryFiscal(static_cast<uint8_t>(code[0]), static_cast<uint8_t>(code[1]), fields);
}

void Quen50FiscalPrinter::queryFNData(const Utils::Properties& in, Utils::Properties& out,
                                      const Utils::Properties& user) {
  // A register without a storage gets the emulator's placeholders; its
  // "not mine" (false, or error 11 from within) hands the request to the
  // register.
  try {
    if (nonFiscalEmulator().answerQuery(in, out, user)) return;
  } catch (const Utils::Exception& error) {
    if (error.code() != LIBPLIX_ERROR_NOT_SUPPORTED) throw;
  }

  const FnQueryInputs inputs(in);
  // Read as signed, so that a negative value is refused like a large one.
  const int64_t dataType = static_cast<int32_t>(inputs.require(LIBPLIX_PARAM_FN_DATA_TYPE).asInteger());
  if (dataType < 0 || dataType >= static_cast<int64_t>(std::size(kDataQueries))) {
    throw Utils::Exception(LIBPLIX_ERROR_NOT_SUPPORTED, L"");
  }
  FnAnswer::Output output(out);
  kDataQueries[dataType](*this, inputs, output);
}

}  // namespace Plix10::FiscalPrinter::Quen
