// The register's open receipt: the items of "bA"/"bQ" then "bB"/"bR", the
// total of "bC", the payments of "bD", and the cash drawer that cash
// receipts and the cash documents of script "1003" move. Money is kept as a register keeps it:
// whole kopecks exactly as the host sent them, the receipt's total is the
// sum of its items' sums, and a receipt closes only when paid in full.
// "13", the shift counters of "14" and the drawer's registers that script
// "1002" reads follow it; the closed receipt goes into the fiscal storage
// with its operation, sum and payments. Fault modes make the register
// refuse as older firmware or a full tag memory does.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tools/p5sim/command_layer.h"
#include "tools/p5sim/fiscal_storage.h"

namespace P5Sim {

struct RegisterState;

struct ReceiptItem {
  std::string code;  // "bB" or "bR"
  Bytes name;        // as sent, code page 866
  std::string price;
  std::string quantity;
  std::string sum;
  std::string tax;
  std::string paymentMethod;
  std::optional<std::string> paymentObject;
  // "bQ": the check result and the code, as sent.
  std::string checkResult;
  Bytes markingCode;
  // "bA"/"bQ" field 1: 4 for the storage only, 8 for the paper only.
  int formFlags = 0;
  bool printed() const { return (formFlags & kElectronicOnly) == 0; }
  bool stored() const { return (formFlags & kPrintOnly) == 0; }
  static constexpr int kElectronicOnly = 4;
  static constexpr int kPrintOnly = 8;
};

// The service document (type 20) the register holds open: what the scripts
// run in it registered. Its cash moves the drawer, and the document counts
// as a cash in or out, only when it closes; a cancel drops it.
struct ServiceDocument {
  uint64_t cashIn = 0;  // kopecks
  uint64_t cashOut = 0;
  bool xReport = false;  // script "1004" ran in it
};

struct ReceiptModel {
  std::vector<ReceiptItem> items;
  uint64_t total = 0;  // kopecks
  bool totalRegistered = false;
  std::map<int, uint64_t> payments;  // kopecks by payment type field "0".."4"
  // The cash drawer: the cash it holds, and the closed cash documents that
  // moved it (registers 0x8000 to 0x8004). A shift closing leaves them as
  // they are.
  uint64_t cashInDrawer = 0;
  uint32_t cashInCount = 0;
  uint64_t cashInSum = 0;
  uint32_t cashOutCount = 0;
  uint64_t cashOutSum = 0;
  // The item that "bA"/"bQ" began and "bB"/"bR" completes.
  bool itemStarted = false;
  ReceiptItem pending;
  ServiceDocument service;
  // Every cash document's record as script "1003" received it.
  std::vector<Bytes> cashScripts;
  // The product code "bE" answers under FFD 1.05.
  std::string productCodeAnswer = "0104600439931256";

  // Fault: "bB"/"bR" without field 8 is refused as a format error, once.
  bool refuseWithoutPaymentObjectOnce = false;

  uint64_t paid() const;
  void reset();
};

// Kopecks of a decimal text ("12.5" gives 1250); malformed text, or a
// fraction of a kopeck ("1.005"), gives nothing.
std::optional<uint64_t> kopecksOf(const std::string& text);
std::string moneyText(uint64_t kopecks);
// Millionths of a decimal quantity ("0.5" gives 500000); malformed text,
// or more than six places, gives nothing.
std::optional<uint64_t> millionthsOf(const std::string& text);
// The register's price x quantity: kopecks, half a kopeck rounded up.
uint64_t costOf(uint64_t priceKopecks, uint64_t quantityMillionths);

// What the drawer's register (script "1002") holds: 0x8000 the cash, 0x8001
// and 0x8003 the cash-in and cash-out documents, 0x8002 and 0x8004 their
// sums; nothing for any other number.
std::optional<std::string> drawerRegister(const ReceiptModel& receipt, uint16_t number);

// "bA", "bQ", "bE", "bB", "bR", "bC", "bD" and script "1003"; script "1004"
// is noted in an open service document and answered by the script table.
std::optional<Reply> answerReceipts(RegisterState& state, const Command& command);

// The document model's hooks: a receipt opens with nothing in it; a
// receipt that cannot close says why (its refusal code); a closed receipt
// takes its sum and payments into the storage, the shift counters and the
// drawer.
void beginReceipt(RegisterState& state);
std::optional<uint16_t> closeRefusal(const RegisterState& state, uint32_t deviceType);
void closeReceipt(RegisterState& state, FnDocument& document, uint32_t deviceType);
// A service document opens empty; its close moves the drawer by the cash it
// registered and counts it, and tells whether it held the X report.
void beginServiceDocument(RegisterState& state);
bool closeServiceDocument(RegisterState& state);

}  // namespace P5Sim
