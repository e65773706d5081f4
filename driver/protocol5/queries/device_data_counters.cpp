// Data types of money and document counters: registers read with the
// register's script "1002", the shift counters of "14" and the tax sums of
// "15" (the shift) and "16" (the open receipt); and the registers the
// register's settings pattern describes, which serve every other type.
#include "driver/capi/libplix10.h"
#include "driver/protocol5/documents/tag_encoding.h"
#include "driver/protocol5/queries/answer_fields.h"
#include "driver/protocol5/queries/device_data_request.h"
#include "driver/protocol5/queries/output_list.h"
#include "driver/utils/conversions.h"

namespace Plix10::FiscalPrinter::Quen {

namespace {

// The drawer's registers have fixed numbers and take no selector. They lie above 0x7FFF, so a
// signed 16-bit type could not hold them.
constexpr uint16_t kCashRegister = 0x8000;
constexpr uint16_t kCashInCountRegister = 0x8001;
constexpr uint16_t kCashInSumRegister = 0x8002;
constexpr uint16_t kCashOutCountRegister = 0x8003;
constexpr uint16_t kCashOutSumRegister = 0x8004;
// Base to which the receipt kind is added in bits 4 to 7 and the payment in bits 0 to 3.
constexpr uint16_t kPaymentRegisters = 0x100;
// Laid out like the payment registers, with the department slot in bits 0 to 3.
constexpr uint16_t kDepartmentRegisters = 0x200;
// Types below this one have no register of their own; their sums come from the shift counters.
constexpr uint32_t kFirstRegisterPayment = LIBPLIX_PT_6;

// Sale, sale return, buy and buy return are kinds 0 to 3 of the registers.
uint32_t receiptKind(uint32_t receiptType) {
  // Anything but these four is refused, LIBPLIX_RT_CLOSED included, so the result always fits the
  // two bits that the register numbers leave for it.
  switch (receiptType) {
    case LIBPLIX_RT_SELL:
      return 0;
    case LIBPLIX_RT_SELL_RETURN:
      return 1;
    case LIBPLIX_RT_BUY:
      return 2;
    case LIBPLIX_RT_BUY_RETURN:
      return 3;
    default:
      throw Utils::Exception(LIBPLIX_ERROR_INVALID_RECEIPT_TYPE, L"");
  }
}

// Departments 0 and 1 both give slot 0, and 5 gives slot 4; from 6 on the request is refused. The
// zero needs its own case because 0 - 1 would wrap round in an unsigned type.
uint32_t departmentSlot(uint32_t department) {
  if (department > 5) throw Utils::Exception(LIBPLIX_ERROR_INVALID_DEPARTMENT, L"");
  return department == 0 ? 0 : department - 1;
}

// Cash to other give 1 to 5, which are also their indexes in the answer to "14", after the count
// at 0. Payment 6 wraps round to 0 and payment 10 gives 4. Pattern registers use the same
// numbering, so a change here moves both.
uint32_t paymentSlot(uint32_t paymentType) {
  if (paymentType > LIBPLIX_PT_10) throw Utils::Exception(LIBPLIX_ERROR_INVALID_PAYMENT_TYPE, L"");
  return (paymentType + 1) % 6;
}

void putRegisterSum(Quen50FiscalPrinter& device, uint16_t number, Utils::Properties& out) {
  putDouble(out, LIBPLIX_PARAM_SUM, device.doReadUserNumberWithScript(number).toDouble());
}

void putRegisterCount(Quen50FiscalPrinter& device, uint16_t number, Utils::Properties& out) {
  putInteger(out, LIBPLIX_PARAM_DOCUMENTS_COUNT, device.doReadUserNumberWithScript(number).toUInt32());
}

std::wstring cp866Field(const Fields& answer, size_t index) {
  return textField(answer, index, Utils::Encodings::Cp866);
}

// A field the answer lacks raises error 5 on the way, in textField, and so never passes for a sum
// of zero.
double sumField(const Fields& answer, size_t index) {
  return Utils::StringUtils::fromWString<double>(cp866Field(answer, index));
}

// A missing field raises error 5, but text that is no number counts as 0.
uint32_t countField(const Fields& answer, size_t index) {
  return Utils::StringUtils::fromWString<uint32_t>(cp866Field(answer, index));
}

// deviceTax counts from 1: tax 6 is at index 5. It must not be 0. An answer too short for the tax
// is reported as an invalid tax type, not as error 5, because the register simply has no such tax.
void putTaxSum(const Fields& answer, uint8_t deviceTax, Utils::Properties& out) {
  if (answer.size() < deviceTax) throw Utils::Exception(LIBPLIX_ERROR_INVALID_TAX_TYPE, L"");
  putDouble(out, LIBPLIX_PARAM_SUM, sumField(answer, deviceTax - 1u));
}

// One sub-address of a pattern register: the slot its selector gives, or
// 0 for a kind that needs none.
uint32_t subAddressSlot(int kind, const DeviceDataRequest& request) {
  // A selector is asked for only when the register's pattern names its kind, so a caller need not
  // send a payment type for a register split by department.
  switch (kind) {
    case SA_RECEIPT:
      return receiptKind(required(request.receiptType, LIBPLIX_PARAM_RECEIPT_TYPE));
    case SA_PAYMENT:
      return paymentSlot(required(request.paymentType, LIBPLIX_PARAM_PAYMENT_TYPE));
    case SA_DEPARTMENT:
      return departmentSlot(required(request.department, LIBPLIX_PARAM_DEPARTMENT));
    default:
      return 0;
  }
}

}  // namespace

void queryCashSum(Quen50FiscalPrinter& device, const DeviceDataRequest&, Utils::Properties& out) {
  putRegisterSum(device, kCashRegister, out);
}
void queryCashInSum(Quen50FiscalPrinter& device, const DeviceDataRequest&, Utils::Properties& out) {
  putRegisterSum(device, kCashInSumRegister, out);
}
void queryCashInCount(Quen50FiscalPrinter& device, const DeviceDataRequest&, Utils::Properties& out) {
  putRegisterCount(device, kCashInCountRegister, out);
}
void queryCashOutSum(Quen50FiscalPrinter& device, const DeviceDataRequest&, Utils::Properties& out) {
  putRegisterSum(device, kCashOutSumRegister, out);
}
void queryCashOutCount(Quen50FiscalPrinter& device, const DeviceDataRequest&, Utils::Properties& out) {
  putRegisterCount(device, kCashOutCountRegister, out);
}

void queryNonNullableSum(Quen50FiscalPrinter& device, const DeviceDataRequest& request, Utils::Properties& out) {
  const uint32_t kind = receiptKind(required(request.receiptType, LIBPLIX_PARAM_RECEIPT_TYPE));
  // The kind is the whole register number here: 0 for sales up to 3 for buy returns.
  putRegisterSum(device, static_cast<uint16_t>(kind), out);
}

void queryPaymentSum(Quen50FiscalPrinter& device, const DeviceDataRequest& request, Utils::Properties& out) {
  const uint32_t receiptType = required(request.receiptType, LIBPLIX_PARAM_RECEIPT_TYPE);
  const uint32_t paymentType = required(request.paymentType, LIBPLIX_PARAM_PAYMENT_TYPE);
  // Worked out for every payment type, also those read from a register, because this call is what
  // refuses types past payment 10. It comes before the receipt kind, so with both selectors wrong
  // the payment error is the one reported.
  const uint32_t slot = paymentSlot(paymentType);
  const uint32_t kind = receiptKind(receiptType);
  // The answer to "14" is chosen by the receipt type itself, not by its kind from 0 to 3.
  if (paymentType < kFirstRegisterPayment) {
    // "14" keeps cash to other in fields 2 to 6.
    putDouble(out, LIBPLIX_PARAM_SUM, sumField(device.getShiftCounters(static_cast<int>(receiptType)), slot));
    return;
  }
  // Payment 6 of a buy return: 0x100 | (3 << 4) | 0 = 0x130. The last part stays within 0 to 4, so
  // it cannot run into the kind.
  putRegisterSum(device, static_cast<uint16_t>(kPaymentRegisters | (kind << 4) | (paymentType - kFirstRegisterPayment)),
                 out);
}

void queryShiftTaxSum(Quen50FiscalPrinter& device, const DeviceDataRequest& request, Utils::Properties& out) {
  const uint32_t receiptType = required(request.receiptType, LIBPLIX_PARAM_RECEIPT_TYPE);
  const uint32_t taxType = required(request.taxType, LIBPLIX_PARAM_TAX_TYPE);
  // The register counts these groups from 1, so a buy, kind 2, is asked for as "3".
  const uint32_t group = receiptKind(receiptType) + 1;
  const uint8_t deviceTax = taxTypeToDeviceTax(static_cast<int>(taxType));
  putTaxSum(device.queryFiscal('1', '5', {Utils::CmdBuf::fromString(std::to_string(group))}), deviceTax, out);
}

void queryReceiptTaxSum(Quen50FiscalPrinter& device, const DeviceDataRequest& request, Utils::Properties& out) {
  const uint8_t deviceTax = taxTypeToDeviceTax(static_cast<int>(required(request.taxType, LIBPLIX_PARAM_TAX_TYPE)));
  putTaxSum(device.queryFiscal('1', '6'), deviceTax, out);
}

void queryReceiptCount(Quen50FiscalPrinter& device, const DeviceDataRequest& request, Utils::Properties& out) {
  const uint32_t receiptType = required(request.receiptType, LIBPLIX_PARAM_RECEIPT_TYPE);
  // The type is passed on without receiptKind, which would refuse LIBPLIX_RT_CLOSED; this way
  // cancelled receipts can be counted here too.
  putInteger(out, LIBPLIX_PARAM_DOCUMENTS_COUNT, countField(device.getShiftCounters(static_cast<int>(receiptType)), 0));
}

void queryCancellationCount(Quen50FiscalPrinter& device, const DeviceDataRequest&, Utils::Properties& out) {
  putInteger(out, LIBPLIX_PARAM_DOCUMENTS_COUNT, countField(device.getShiftCounters(LIBPLIX_RT_CLOSED), 0));
}

void queryCancellationSum(Quen50FiscalPrinter& device, const DeviceDataRequest&, Utils::Properties& out) {
  // Index 1 is the sum; index 0 holds the count that queryCancellationCount reads.
  putDouble(out, LIBPLIX_PARAM_SUM, sumField(device.getShiftCounters(LIBPLIX_RT_CLOSED), 1));
}

void queryShiftTotals(Quen50FiscalPrinter& device, const DeviceDataRequest& request, Utils::Properties& out) {
  const uint32_t receiptType = required(request.receiptType, LIBPLIX_PARAM_RECEIPT_TYPE);
  const Fields answer = device.getShiftCounters(static_cast<int>(receiptType));
  Utils::Number total;
  // Starts at 1 to leave the count out of the money. An answer of one field or none gives a total
  // of 0 and no error.
  for (size_t i = 1; i < answer.size(); ++i) total = total + Utils::Number::fromString(answer[i].asCString());
  putDouble(out, LIBPLIX_PARAM_SUM, total.toDouble());
}

void queryDepartmentSum(Quen50FiscalPrinter& device, const DeviceDataRequest& request, Utils::Properties& out) {
  const uint32_t receiptType = required(request.receiptType, LIBPLIX_PARAM_RECEIPT_TYPE);
  const uint32_t department = required(request.department, LIBPLIX_PARAM_DEPARTMENT);
  const uint32_t kind = receiptKind(receiptType);
  const uint32_t slot = departmentSlot(department);
  // Department 3 of a buy: 0x200 | (2 << 4) | 2 = 0x222.
  putRegisterSum(device, static_cast<uint16_t>(kDepartmentRegisters | (kind << 4) | slot), out);
}

// Looks the data type up among the registers of the pattern; a number found neither among the
// driver's own types nor there is not supported.
void readPatternRegister(Quen50FiscalPrinter& device, const DeviceDataRequest& request, Utils::Properties& out) {
  PatternRegister reg;
  if (!device.patternParameters().getRegisterByNumber(request.dataType, reg)) {
    throw Utils::Exception(LIBPLIX_ERROR_NOT_SUPPORTED, L"");
  }
  // Every selector is checked, in slot order, before anything is read.
  uint32_t address = reg.getAddress();
  // Each sub-address fills four bits, the first one the lowest. Base 0x400 by department and
  // receipt, for department 3 and a sale return, gives 0x400 | 2 | (1 << 4) = 0x412. The base must
  // have zeros in those bits, since the parts are joined by OR.
  for (int slot = 0; slot < PatternRegister::kSubAddressSlots; ++slot) {
    address |= subAddressSlot(reg.getSubAddress(slot), request) << (4 * slot);
  }
  const auto number = static_cast<uint16_t>(address);
  // The pattern's type decides both the reading and the kind of output; the parameter id is the
  // same for all three. An unknown type is refused without a read.
  switch (reg.getType()) {
    case PR_INT:
      putInteger(out, LIBPLIX_PARAM_SCRIPT_RESULT, device.doReadUserNumberWithScript(number).toUInt32());
      break;
    case PR_STRING:
      putString(out, LIBPLIX_PARAM_SCRIPT_RESULT, device.doReadUserStringWithScript(number));
      break;
    case PR_DOUBLE:
      putDouble(out, LIBPLIX_PARAM_SCRIPT_RESULT, device.doReadUserNumberWithScript(number).toDouble());
      break;
    default:
      throw Utils::Exception(LIBPLIX_ERROR_UNSUPPORTED_CAST, L"");
  }
}

}  // namespace Plix10::FiscalPrinter::Quen
