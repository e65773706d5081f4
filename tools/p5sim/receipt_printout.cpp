/*
 * Turns a closed document's record into UTF-8 text, appending one piece after another to a single
 * string. Item names arrive in the register's single-byte encoding and pass through the converter,
 * while quantity, price and sum are appended as they stand. Documents of other types than receipts
 * get only the heading and, when numbered, the fiscal sign.
 */
#include "tools/p5sim/receipt_printout.h"

#include <cstdint>
#include <string>

namespace P5Sim {

namespace {

// Writes one or two bytes, so it holds only for code points below 0x800, which the callers here
// keep to. 0x0410 becomes 0xD0 0x90.
void appendUtf8(std::string& out, uint32_t codePoint) {
  if (codePoint < 0x80) {
    out.push_back(static_cast<char>(codePoint));
  } else {
    out.push_back(static_cast<char>(0xC0 | (codePoint >> 6)));
    out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
  }
}

const char* paymentName(int type) {
  switch (type) {
    case 0:
      return "НАЛИЧНЫМИ";
    case 1:
      return "БЕЗНАЛИЧНЫМИ";
    case 2:
      return "ПРЕДОПЛАТА";
    case 3:
      return "ПОСТОПЛАТА";
    case 4:
      return "ВСТРЕЧНОЕ ПРЕДОСТАВЛЕНИЕ";
    default:
      return "ИНОЙ СПОСОБ";
  }
}

}  // namespace

std::string cp866ToUtf8(const Bytes& text) {
  std::string out;
  for (uint8_t byte : text) {
    if (byte < 0x80)
      appendUtf8(out, byte);
    else if (byte <= 0xAF)
      appendUtf8(out, 0x0410u + (byte - 0x80u));
    else if (byte >= 0xE0 && byte <= 0xEF)
      appendUtf8(out, 0x0440u + (byte - 0xE0u));
    else if (byte == 0xF0)
      appendUtf8(out, 0x0401);
    else if (byte == 0xF1)
      appendUtf8(out, 0x0451);
    else
      out.push_back('?');
  }
  return out;
}

std::string printoutOf(const PrintedDocument& printed) {
  std::string out = "p5sim: документ типа " + std::to_string(printed.deviceType) + ", ФД № " +
                    std::to_string(printed.number) + ", смена " + std::to_string(printed.shift) + "\n";
  const bool receipt =
      (printed.deviceType >= 1 && printed.deviceType <= 4) || (printed.deviceType >= 12 && printed.deviceType <= 15);
  if (receipt) {
    for (const ReceiptItem& item : printed.items) {
      if (!item.printed()) continue;
      out += "  " + cp866ToUtf8(item.name) + "\n    " + item.quantity + " x " + item.price + " = " + item.sum + "\n";
    }
    out += "  ИТОГ " + moneyText(printed.total) + "\n";
    uint64_t paid = 0;
    for (const auto& [type, sum] : printed.payments) {
      out += std::string("  ") + paymentName(type) + " " + moneyText(sum) + "\n";
      paid += sum;
    }
    // Change is clamped to zero because the unsigned difference would wrap when the payments fall
    // short: 1500 paid on 1000 gives 500, 800 paid gives 0.
    out += "  СДАЧА " + moneyText(paid > printed.total ? paid - printed.total : 0) + "\n";
  }
  if (printed.number != 0) out += "  ФП " + std::to_string(printed.fiscalSign) + "\n";
  return out;
}

}  // namespace P5Sim
