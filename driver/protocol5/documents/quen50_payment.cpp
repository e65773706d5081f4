// The payment stage of a receipt: the total ("bC"), each payment ("bD")
// with the sums paid per type, the details of electronic payments kept for
// tag 1234, and the receipt's tax sums written as tags.
#include <string>

#include "driver/capi/libplix10.h"
#include "driver/params/properties.h"
#include "driver/params/property.h"
#include "driver/protocol5/documents/last_param.h"
#include "driver/protocol5/documents/tag_encoding.h"
#include "driver/protocol5/link/quen50_fiscal_printer.h"
#include "driver/utils/encodings.h"
#include "driver/utils/exception.h"
#include "driver/utils/tlv.h"

namespace Plix10::FiscalPrinter::Quen {

namespace {

// Bits of availableOperations in the status: this one is set while the register accepts a total,
// kPaymentAvailable while it accepts a payment.
constexpr uint32_t kTotalAvailable = 0x10;
// Not a way of paying: payment() with this type only records the details of an electronic payment.
constexpr int kAddInfo = 10;
constexpr int kLastPaymentType = 9;
constexpr int kFirstConfiguredType = 5;
// Types 5 to 9 take their names from settings 253 to 257.
constexpr int kFirstTypeSetting = 253;
constexpr uint32_t kPaymentAvailable = 0x08;

Utils::CmdBuf text(const std::string& value) { return Utils::CmdBuf::fromString(value); }

// The tag that carries a receipt tax sum; 0 for a compound record.
int taxTag(int taxType) {
  switch (taxType) {
    case 1:
    case 7:
      return 1102;
    case 2:
      return 1103;
    case 3:
    case 8:
      return 1106;
    case 4:
      return 1107;
    case 5:
      return 1104;
    case 6:
      return 1105;
    // These types have no tag of their own; doTax() writes them as a compound record.
    case 9:
    case 10:
    case 11:
    case 12:
    case 13:
    case 14:
      return 0;
    default:
      throw Utils::Exception(LIBPLIX_ERROR_INVALID_TAX_TYPE, L"");
  }
}

}  // namespace

Quen50FiscalPrinter::ReceiptSums Quen50FiscalPrinter::doGetReceiptSums() {
  const Fields fields = queryFiscal('1', '3');
  // The total and the remaining sum are both needed, so a shorter answer is an error and not a
  // zero.
  if (fields.size() < 2) throw Utils::Exception(LIBPLIX_ERROR_INCORRECT_DATA, L"");
  const auto number = [](const Utils::CmdBuf& field) { return Utils::Number(std::string(field.begin(), field.end())); };
  return ReceiptSums{number(fields[0]), number(fields[1])};
}

// Sends the sum rounded to two decimals. When the register refuses it because of its mode, the
// status and the receipt sums are read to find a clearer error. Those reads run inside the
// handler, so a failure of theirs replaces the first error.
void Quen50FiscalPrinter::doTotal(const Utils::Number& sum) {
  try {
    queryFiscal('b', 'C', {text(sum.round(2).toString())});
  } catch (const Utils::Exception& error) {
    if (error.code() != LIBPLIX_ERROR_INVALID_MODE) throw;
    // Tell the caller why the register refused the total.
    const uint32_t available = doGetStatusBytes().availableOperations;
    // The register does accept a total now, so the refusal has another cause and the first error
    // stands.
    if ((available & kTotalAvailable) != 0) throw;
    const ReceiptSums sums = doGetReceiptSums();
    if (sums.total.isZero() && sums.remaining.isZero()) {
      throw Utils::Exception(LIBPLIX_ERROR_INVALID_TOTAL,
                             L"Невозможно зарегистрировать итог - отсутствуют позиции в чеке");
    }
    if ((available & kPaymentAvailable) == 0) throw;
    // Nothing has been paid since the total: for example, total 400 and remaining 400.
    if (sums.total == sums.remaining) throw Utils::Exception(LIBPLIX_ERROR_INVALID_TOTAL, L"Итог уже зарегистрирован");
    // Part is already paid: total 400 and remaining 250 mean 150 was taken.
    if (sums.total > sums.remaining) {
      throw Utils::Exception(LIBPLIX_ERROR_INVALID_TOTAL,
                             L"Невозможно зарегистрировать итог - в чеке имеется зарегистрированная оплата");
    }
    throw;
  }
}

// Types below 5 send their number and the sum. Types from 5 on send the name from the settings,
// the sum and a number counted from 1: type 7 reads setting 255 and ends with 3.
void Quen50FiscalPrinter::doPayment(const Utils::Number& sum, int paymentType) {
  Fields fields;
  if (paymentType < kFirstConfiguredType) {
    fields.push_back(text(std::to_string(paymentType)));
  } else {
    // The register's own payment kinds are named in the settings file.
    fields.push_back(Utils::CmdBuf::fromString(
        driverSettings_.readTextSetting(kFirstTypeSetting + paymentType - kFirstConfiguredType),
        Utils::Encodings::Utf8));
  }
  fields.push_back(text(sum.round(2).toString()));
  if (paymentType >= kFirstConfiguredType) fields.push_back(text(std::to_string(paymentType - 4)));
  try {
    queryFiscal('b', 'D', fields);
  } catch (const Utils::Exception& error) {
    // A mode refusal with nothing left to pay means the receipt is already paid in full. The sums
    // are read only after such a refusal.
    if (error.code() == LIBPLIX_ERROR_INVALID_MODE && doGetReceiptSums().remaining.isZero()) {
      throw Utils::Exception(LIBPLIX_ERROR_PAID_NOT_REQUIRED, L"");
    }
    throw;
  }
  // Only after the register took the payment; a refused one must not count as paid.
  receiptState_.paidSums[paymentType] += sum;
}

void Quen50FiscalPrinter::doTax(int taxType, const Utils::Number& sum) {
  checkTaxSum(sum);
  // Found before anything is written, so an unknown tax type throws without sending a tag.
  const int tag = taxTag(taxType);
  if (tag != 0) {
    writeTagValue(tag, moneyToVLN(sum), true);
    return;
  }
  // Without a tag of its own the tax goes as record 1119, which holds the register's tax code in
  // 1199 and the sum in 1120.
  Utils::CmdBuf deviceTax;
  deviceTax.push_back(taxTypeToDeviceTax(taxType));
  writeTagValue(1119, Utils::TLV::fromTLVs({Utils::TLV(1199, deviceTax), Utils::TLV(1120, moneyToVLN(sum))}), true);
}

void Quen50FiscalPrinter::payment(const Utils::Properties& in, Utils::Properties& out, const Utils::Properties& user) {
  // Comes before the parameter checks. If a held item fails, the error ends the payment and the
  // items stay buffered, so the next payment can try again.
  flushMergedItemsIfNeeded();
  const Utils::Property* sumParam = lastOf(in, LIBPLIX_PARAM_PAYMENT_SUM);
  if (in.empty() || sumParam == nullptr) throw Utils::NoRequiredParamException(LIBPLIX_PARAM_PAYMENT_SUM);
  const Utils::Property* typeParam = lastOf(in, LIBPLIX_PARAM_PAYMENT_TYPE);
  if (typeParam == nullptr) throw Utils::NoRequiredParamException(LIBPLIX_PARAM_PAYMENT_TYPE);
  const uint32_t type = typeParam->asInteger();
  // Decided by the presence of the parameter, not by its value.
  const bool estimateOnly = lastOf(in, LIBPLIX_PARAM_MODE) != nullptr;
  if (type == kAddInfo) {
    // An estimate feeds the calculator and returns its results in out; the receipt's details stay
    // untouched.
    if (estimateOnly) {
      receiptCalculator_.payment(in);
      receiptCalculator_.appendTo(out);
      return;
    }
    const Utils::Property* method = lastOf(in, LIBPLIX_PARAM_ELECTRONICALLY_PAYMENT_METHOD);
    if (method == nullptr) throw Utils::NoRequiredParamException(LIBPLIX_PARAM_ELECTRONICALLY_PAYMENT_METHOD);
    const Utils::Property* id = lastOf(in, LIBPLIX_PARAM_ELECTRONICALLY_ID);
    if (id == nullptr) throw Utils::NoRequiredParamException(LIBPLIX_PARAM_ELECTRONICALLY_ID);
    const Utils::Number sum = sumParam->asMoney();
    // Every other payment path refuses such sums; the record must too.
    checkSum(sum);
    Utils::CmdBuf methodByte;
    // One byte on the wire: only the low eight bits of the method are kept.
    methodByte.push_back(static_cast<uint8_t>(method->asInteger() & 0xFF));
    std::vector<Utils::TLV> records{
        Utils::TLV(1082, moneyToVLN(sum)), Utils::TLV(1236, methodByte),
        Utils::TLV(1237, Utils::CmdBuf::fromString(id->asString(), Utils::Encodings::Cp866))};
    if (const Utils::Property* info = lastOf(in, LIBPLIX_PARAM_ELECTRONICALLY_ADD_INFO)) {
      records.emplace_back(1238, Utils::CmdBuf::fromString(info->asString(), Utils::Encodings::Cp866));
    }
    // Each call appends one more 1235 record. No payment command is sent and paidSums does not
    // change, so the money itself needs a payment of an ordinary type.
    receiptState_.electronicPaymentDetails.append(Utils::TLV(1235, Utils::TLV::fromTLVs(records)).encode());
    return;
  }
  if (estimateOnly) return;
  // The type is unsigned, so a negative number has become a large one and is refused here too.
  // This also keeps doPayment() within the configured names.
  if (type > kLastPaymentType) throw Utils::Exception(LIBPLIX_ERROR_INVALID_PAYMENT_TYPE, L"");
  const Utils::Number sum = sumParam->asMoney();
  checkSum(sum);
  addTimeZoneToSalesNoticeIfNeeded();
  // A correction receipt without items has no total of its own yet. If the register does not
  // accept a payment, the sum kept for the correction is sent as the total first; once it does,
  // this step is skipped.
  if (isCorrectionReceiptOpened() && !receiptState_.correctionItemsAllowed &&
      (doGetStatusBytes().availableOperations & kPaymentAvailable) == 0) {
    if (!receiptState_.correctionSum.kept) throw Utils::Exception(LIBPLIX_ERROR_TOTAL_REQUIRED, L"");
    doTotal(receiptState_.correctionSum.sum);
  }
  // Written before the payment command, and only after the checks above have passed.
  writeUserAttributes(user);
  doPayment(sum, static_cast<int>(type));
}

void Quen50FiscalPrinter::receiptTotal(const Utils::Properties& in, Utils::Properties&, const Utils::Properties& user) {
  flushMergedItemsIfNeeded();
  const Utils::Property* sumParam = lastOf(in, LIBPLIX_PARAM_SUM);
  // A call without a sum is not an error: it has flushed the merged items and sends no total.
  if (sumParam == nullptr) return;
  const Utils::Number sum = sumParam->asMoney();
  checkSum(sum);
  addTimeZoneToSalesNoticeIfNeeded();
  writeUserAttributes(user);
  doTotal(sum);
}

void Quen50FiscalPrinter::receiptTax(const Utils::Properties& in, Utils::Properties&, const Utils::Properties&) {
  const Utils::Property* type = lastOf(in, LIBPLIX_PARAM_TAX_TYPE);
  if (type == nullptr) throw Utils::NoRequiredParamException(LIBPLIX_PARAM_TAX_TYPE);
  const Utils::Property* sum = lastOf(in, LIBPLIX_PARAM_TAX_SUM);
  if (sum == nullptr) throw Utils::NoRequiredParamException(LIBPLIX_PARAM_TAX_SUM);
  const Utils::Number value = sum->asMoney();
  checkSum(value);
  addTimeZoneToSalesNoticeIfNeeded();
  // Unlike payment() and receiptTotal(), this path does not flush merged items. doTax() applies
  // its own check of the sum after checkSum().
  doTax(static_cast<int>(type->asInteger()), value);
}

}  // namespace Plix10::FiscalPrinter::Quen
