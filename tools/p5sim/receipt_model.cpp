#include "tools/p5sim/receipt_model.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "tools/p5sim/register_model.h"

namespace P5Sim {

namespace {

namespace ReceiptCode {
constexpr uint16_t kInvalidMode = 0x613C;
// Not in this state: the host reads the status word to learn why.
constexpr uint16_t kNotInThisState = 0x613B;
// Price x quantity, or a sum the register adds up, past its counters.
constexpr uint16_t kOverflow = 0x6231;
constexpr uint16_t kNegativeMathResult = 0x6232;
constexpr uint16_t kNonCashAboveTotal = 0x6233;
constexpr uint16_t kDeniedInClosedDocument = 0x6134;
constexpr uint16_t kInvalidTotal = 0x4454;
}  // namespace ReceiptCode

// The largest sum the register keeps: 2^48 - 1 kopecks.
constexpr uint64_t kMoneyLimit = (uint64_t{1} << 48) - 1;
constexpr int kCashPayment = 0;

namespace Operations {
constexpr uint32_t kPayment = 0x08;
constexpr uint32_t kTotal = 0x10;
}  // namespace Operations

constexpr uint16_t kCashInTag = 1;
constexpr uint16_t kCashOutTag = 2;

std::string text(const Bytes& field) { return std::string(field.begin(), field.end()); }
Bytes bytes(const std::string& value) { return Bytes(value.begin(), value.end()); }

bool receiptOpen(const RegisterState& state) {
  const uint32_t type = state.status.documentType & 0xFF;
  return (type >= 1 && type <= 4) || (type >= 12 && type <= 15);
}

bool correctionOpen(const RegisterState& state) {
  const uint32_t type = state.status.documentType & 0xFF;
  return type >= 12 && type <= 15;
}

// The receipt's operation: 1 sale, 2 sale return, 3 purchase, 4 purchase
// return (a correction counts as the operation it corrects).
uint32_t operationOf(uint32_t deviceType) { return deviceType >= 12 ? deviceType - 11 : deviceType; }

// Sales and purchase returns bring cash into the drawer; the others pay it out.
bool bringsCash(uint32_t operation) { return operation == 1 || operation == 4; }

uint64_t nonCashPaid(const ReceiptModel& receipt) {
  uint64_t sum = 0;
  for (const auto& [type, value] : receipt.payments) {
    if (type != kCashPayment) sum += value;
  }
  return sum;
}

// The cash that moves the drawer when the receipt closes: the cash paid,
// less the change given out of it.
uint64_t cashMoved(const ReceiptModel& receipt) {
  const auto cash = receipt.payments.find(kCashPayment);
  if (cash == receipt.payments.end()) return 0;
  const uint64_t paid = receipt.paid();
  const uint64_t change = paid > receipt.total ? paid - receipt.total : 0;
  return cash->second - std::min(change, cash->second);
}

// What "13" answers: the sum, what is still to pay, the change.
void publishSums(RegisterState& state) {
  const ReceiptModel& receipt = state.receipts;
  const uint64_t paid = receipt.paid();
  const uint64_t remaining = paid >= receipt.total ? 0 : receipt.total - paid;
  const uint64_t change = paid > receipt.total ? paid - receipt.total : 0;
  state.info.receiptSums = {moneyText(receipt.total), moneyText(remaining), moneyText(change)};
}

Reply registerItem(RegisterState& state, const Command& command) {
  ReceiptModel& receipt = state.receipts;
  if (!receiptOpen(state) || !receipt.itemStarted) return Reply::refused(ReceiptCode::kInvalidMode);
  if (command.fields.size() < 7) return Reply::refused(ResultCode::kInvalidFormat);
  if (command.fields.size() < 8 && receipt.refuseWithoutPaymentObjectOnce) {
    receipt.refuseWithoutPaymentObjectOnce = false;
    return Reply::refused(ResultCode::kInvalidFormat);
  }
  // Price, quantity, sum and tax sum count as sent: whole kopecks and at
  // most six places of quantity, nothing rounded on the way.
  const auto price = kopecksOf(text(command.fields[1]));
  const auto quantity = millionthsOf(text(command.fields[2]));
  const auto sum = kopecksOf(text(command.fields[3]));
  const auto taxSum = kopecksOf(text(command.fields[5]));
  if (!price || !quantity || !sum || !taxSum) return Reply::refused(ResultCode::kInvalidFormat);
  if (*price > kMoneyLimit || *sum > kMoneyLimit || costOf(*price, *quantity) > kMoneyLimit) {
    return Reply::refused(ReceiptCode::kOverflow);
  }
  if (receipt.total + *sum > kMoneyLimit) return Reply::refused(ReceiptCode::kOverflow);
  ReceiptItem item = receipt.pending;
  item.code = command.code;
  item.name = command.fields[0];
  item.price = text(command.fields[1]);
  item.quantity = text(command.fields[2]);
  item.sum = text(command.fields[3]);
  item.tax = text(command.fields[4]);
  item.paymentMethod = text(command.fields[6]);
  if (command.fields.size() > 7) item.paymentObject = text(command.fields[7]);
  receipt.items.push_back(item);
  // A print-only copy repeats an item the storage already has.
  if (item.stored()) receipt.total += *sum;
  receipt.itemStarted = false;
  publishSums(state);
  return Reply::ok();
}

Reply registerPayment(RegisterState& state, const Command& command) {
  ReceiptModel& receipt = state.receipts;
  if (!receiptOpen(state)) return Reply::refused(ReceiptCode::kInvalidMode);
  if (command.fields.size() < 2) return Reply::refused(ResultCode::kInvalidFormat);
  const auto sum = kopecksOf(text(command.fields[1]));
  if (!sum || *sum > kMoneyLimit) return Reply::refused(ResultCode::kInvalidFormat);
  if (receipt.paid() >= receipt.total) return Reply::refused(ReceiptCode::kInvalidMode);
  const auto type = command.number(0);
  // Types 5 to 9 name the register's own payment form in a third field.
  if (!type || (command.fields.size() > 2 && !command.number(2))) return Reply::refused(ResultCode::kInvalidFormat);
  // Only cash can exceed the total: the register gives change in cash.
  if (*type != kCashPayment && nonCashPaid(receipt) + *sum > receipt.total) {
    return Reply::refused(ReceiptCode::kNonCashAboveTotal);
  }
  receipt.payments[*type] += *sum;
  // Once paid in full the receipt only waits for its closing.
  if (receipt.paid() >= receipt.total) state.status.availableOperations &= ~(Operations::kPayment | Operations::kTotal);
  publishSums(state);
  return Reply::ok();
}

Reply registerTotal(RegisterState& state, const Command& command) {
  ReceiptModel& receipt = state.receipts;
  if (!receiptOpen(state) || (state.status.availableOperations & Operations::kTotal) == 0) {
    return Reply::refused(ReceiptCode::kInvalidMode);
  }
  const auto total = command.fields.empty() ? std::nullopt : kopecksOf(text(command.fields[0]));
  if (!total || *total > kMoneyLimit) return Reply::refused(ResultCode::kInvalidFormat);
  const bool anyItem =
      std::any_of(receipt.items.begin(), receipt.items.end(), [](const ReceiptItem& item) { return item.stored(); });
  if (!anyItem && correctionOpen(state)) {
    // A correction without items: the total is the corrected sum.
    receipt.total = *total;
  } else if (*total != receipt.total) {
    // The total is the sum of the items' sums, kopeck for kopeck.
    return Reply::refused(ReceiptCode::kInvalidTotal);
  }
  receipt.totalRegistered = true;
  state.status.availableOperations &= ~Operations::kTotal;
  publishSums(state);
  return Reply::ok();
}

// Script "1003": one record, tag 1 (in) or 2 (out), the sum as text.
Reply runCashScript(RegisterState& state, const Command& command) {
  if ((state.status.documentType & 0xFF) != 20) return Reply::refused(ReceiptCode::kDeniedInClosedDocument);
  const Bytes& record = command.fields.size() > 1 ? command.fields[1] : Bytes();
  if (record.size() < 4) return Reply::refused(ResultCode::kInvalidFormat);
  const uint16_t tag = static_cast<uint16_t>(record[0] | (record[1] << 8));
  const size_t length = static_cast<size_t>(record[2] | (record[3] << 8));
  if (record.size() < 4 + length) return Reply::refused(ResultCode::kInvalidFormat);
  const auto sum = kopecksOf(std::string(record.begin() + 4, record.begin() + 4 + static_cast<long>(length)));
  if (!sum || (tag != kCashInTag && tag != kCashOutTag)) return Reply::refused(ResultCode::kInvalidFormat);
  ReceiptModel& receipt = state.receipts;
  ServiceDocument& service = receipt.service;
  // The document moves the drawer when it closes; until then the drawer
  // must be able to take what it registered so far.
  if (tag == kCashOutTag && *sum + service.cashOut > receipt.cashInDrawer + service.cashIn) {
    return Reply::refused(ReceiptCode::kNegativeMathResult);
  }
  if (tag == kCashInTag && receipt.cashInDrawer + service.cashIn + *sum > kMoneyLimit) {
    return Reply::refused(ReceiptCode::kOverflow);
  }
  (tag == kCashInTag ? service.cashIn : service.cashOut) += *sum;
  receipt.cashScripts.push_back(record);
  return Reply::ok();
}

}  // namespace

uint64_t ReceiptModel::paid() const {
  uint64_t sum = 0;
  for (const auto& [type, value] : payments) sum += value;
  return sum;
}

void ReceiptModel::reset() {
  items.clear();
  total = 0;
  totalRegistered = false;
  payments.clear();
  itemStarted = false;
  pending = ReceiptItem();
}

std::optional<uint64_t> kopecksOf(const std::string& value) {
  if (value.empty()) return std::nullopt;
  uint64_t whole = 0;
  uint64_t fraction = 0;
  int fractionDigits = -1;
  for (char c : value) {
    if (c == '.' && fractionDigits < 0) {
      fractionDigits = 0;
      continue;
    }
    if (c < '0' || c > '9') return std::nullopt;
    if (fractionDigits < 0) {
      // Far past any sum the register keeps; stop before the count wraps.
      if (whole > kMoneyLimit) return std::nullopt;
      whole = whole * 10 + static_cast<uint64_t>(c - '0');
    } else if (fractionDigits < 2) {
      fraction = fraction * 10 + static_cast<uint64_t>(c - '0');
      ++fractionDigits;
    } else if (c != '0') {
      return std::nullopt;  // the register keeps kopecks only
    }
  }
  if (fractionDigits == 1) fraction *= 10;
  return whole * 100 + fraction;
}

std::optional<uint64_t> millionthsOf(const std::string& value) {
  const size_t point = value.find('.');
  const std::string whole = value.substr(0, point);
  std::string fraction = point == std::string::npos ? std::string() : value.substr(point + 1);
  while (fraction.size() > 6 && fraction.back() == '0') fraction.pop_back();
  const auto digits = [](const std::string& part) {
    return std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  // Up to 99999999 units, as the register counts them.
  if (whole.empty() || whole.size() > 8 || fraction.size() > 6 || !digits(whole) || !digits(fraction)) {
    return std::nullopt;
  }
  fraction.resize(6, '0');
  return std::stoull(whole) * 1000000 + std::stoull(fraction);
}

uint64_t costOf(uint64_t priceKopecks, uint64_t quantityMillionths) {
  const unsigned __int128 product = static_cast<unsigned __int128>(priceKopecks) * quantityMillionths;
  const unsigned __int128 kopecks = (product + 500000) / 1000000;
  return kopecks > UINT64_MAX ? UINT64_MAX : static_cast<uint64_t>(kopecks);
}

std::optional<std::string> drawerRegister(const ReceiptModel& receipt, uint16_t number) {
  switch (number) {
    case 0x8000:
      return moneyText(receipt.cashInDrawer);
    case 0x8001:
      return std::to_string(receipt.cashInCount);
    case 0x8002:
      return moneyText(receipt.cashInSum);
    case 0x8003:
      return std::to_string(receipt.cashOutCount);
    case 0x8004:
      return moneyText(receipt.cashOutSum);
    default:
      return std::nullopt;
  }
}

std::string moneyText(uint64_t kopecks) {
  std::string cents = std::to_string(kopecks % 100);
  if (cents.size() < 2) cents.insert(0, "0");
  return std::to_string(kopecks / 100) + "." + cents;
}

std::optional<Reply> answerReceipts(RegisterState& state, const Command& command) {
  const std::string& code = command.code;
  ReceiptModel& receipt = state.receipts;
  if (code == "bA" || code == "bQ") {
    if (!receiptOpen(state)) return Reply::refused(ReceiptCode::kInvalidMode);
    const auto formFlags = command.number(0);
    if (!formFlags || (code == "bQ" && command.fields.size() < 5)) return Reply::refused(ResultCode::kInvalidFormat);
    receipt.pending = ReceiptItem();
    receipt.pending.formFlags = *formFlags;
    if (code == "bQ") {
      receipt.pending.checkResult = text(command.fields[3]);
      receipt.pending.markingCode = command.fields[4];
    }
    receipt.itemStarted = true;
    return Reply::ok();
  }
  // Outside an item "bE" is the marking commands' code parser.
  if (code == "bE" && receipt.itemStarted) {
    if (command.fields.size() < 2) return Reply::refused(ResultCode::kInvalidFormat);
    return Reply::ok({bytes(receipt.productCodeAnswer)});
  }
  if (code == "bB" || code == "bR") return registerItem(state, command);
  if (code == "bC") return registerTotal(state, command);
  if (code == "bD") return registerPayment(state, command);
  if (code == "Q2" && !command.fields.empty() && text(command.fields[0]) == "1003") {
    return runCashScript(state, command);
  }
  if (code == "Q2" && !command.fields.empty() && text(command.fields[0]) == "1004" &&
      (state.status.documentType & 0xFF) == 20) {
    receipt.service.xReport = true;
  }
  return std::nullopt;
}

void beginReceipt(RegisterState& state) {
  state.receipts.reset();
  publishSums(state);
}

void beginServiceDocument(RegisterState& state) { state.receipts.service = ServiceDocument(); }

bool closeServiceDocument(RegisterState& state) {
  ReceiptModel& receipt = state.receipts;
  const ServiceDocument service = receipt.service;
  receipt.service = ServiceDocument();
  receipt.cashInDrawer = receipt.cashInDrawer + service.cashIn - service.cashOut;
  if (service.cashIn != 0) {
    ++receipt.cashInCount;
    receipt.cashInSum += service.cashIn;
  }
  if (service.cashOut != 0) {
    ++receipt.cashOutCount;
    receipt.cashOutSum += service.cashOut;
  }
  return service.xReport;
}

std::optional<uint16_t> closeRefusal(const RegisterState& state, uint32_t deviceType) {
  const ReceiptModel& receipt = state.receipts;
  // A receipt short of its total stays open: the host pays the rest or
  // cancels it.
  if (receipt.paid() < receipt.total) return ReceiptCode::kNotInThisState;
  const uint64_t cash = cashMoved(receipt);
  if (bringsCash(operationOf(deviceType))) {
    if (receipt.cashInDrawer + cash > kMoneyLimit) return ReceiptCode::kOverflow;
  } else if (cash > receipt.cashInDrawer) {
    // The drawer cannot pay out more than it holds.
    return ReceiptCode::kNegativeMathResult;
  }
  return std::nullopt;
}

void closeReceipt(RegisterState& state, FnDocument& document, uint32_t deviceType) {
  ReceiptModel& receipt = state.receipts;
  document.operation = static_cast<uint8_t>(operationOf(deviceType));
  ++state.fiscalStorage.shift.receiptNumber;
  document.sum = receipt.total;
  document.payments = receipt.payments;
  // Change comes out of the cash paid.
  const uint64_t cash = cashMoved(receipt);
  if (document.payments.count(kCashPayment) != 0) document.payments[kCashPayment] = cash;
  // closeRefusal kept the drawer from going below zero.
  receipt.cashInDrawer = bringsCash(document.operation) ? receipt.cashInDrawer + cash : receipt.cashInDrawer - cash;
  // The storage's own shift counters count the same document, a correction
  // apart from the receipts.
  if (document.operation >= 1 && document.operation <= 4) {
    FnTypeCounters& fn = state.fiscalStorage.counters.types[document.operation - 1u];
    if (document.type == 31) {
      ++fn.corrections;
      fn.correctionsSum += document.sum;
    } else {
      ++fn.receipts;
      fn.sum += document.sum;
    }
  }
  std::vector<std::string>& counters = state.info.shiftCounters[std::to_string(document.operation)];
  if (counters.size() >= 6) {
    counters[0] = std::to_string(std::atoll(counters[0].c_str()) + 1);
    for (const auto& [type, value] : document.payments) {
      if (type < 0 || type > 4) continue;
      const auto before = kopecksOf(counters[static_cast<size_t>(type) + 1]).value_or(0);
      counters[static_cast<size_t>(type) + 1] = moneyText(before + value);
    }
  }
}

}  // namespace P5Sim
