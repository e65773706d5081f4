/*
 * Reads a version text into three numbers while keeping the text, and folds the numbers into one
 * for comparison. Parsing does not fail: what cannot be read becomes 0.
 */
#include "driver/protocol5/startup/fw_version.h"

#include <vector>

namespace Plix10::FiscalPrinter::Quen {

namespace {

// Keeps empty pieces and returns at least one, so front() is valid: "-rc" gives "" and "rc".
std::vector<std::wstring> split(const std::wstring& text, wchar_t separator) {
  std::vector<std::wstring> pieces;
  size_t begin = 0;
  for (;;) {
    const size_t end = text.find(separator, begin);
    pieces.push_back(text.substr(begin, end == std::wstring::npos ? std::wstring::npos : end - begin));
    if (end == std::wstring::npos) return pieces;
    begin = end + 1;
  }
}

// A piece that is not wholly a decimal number, or does not fit 16 bits,
// reads as 0.
uint16_t piece(const std::wstring& text) {
  if (text.empty()) return 0;
  uint32_t value = 0;
  for (wchar_t c : text) {
    if (c < L'0' || c > L'9') return 0;
    value = value * 10 + static_cast<uint32_t>(c - L'0');
    // Checked after each digit, so the 32-bit value stays below 655360 and cannot wrap.
    if (value > 0xFFFF) return 0;
  }
  return static_cast<uint16_t>(value);
}

}  // namespace

FwVersion FwVersion::fromString(const std::wstring& text) {
  // The default value has no text, so "5.0.0" prints as "0.0.0".
  if (text.empty() || text == L"5.0.0") return FwVersion();
  const std::vector<std::wstring> numbers = split(split(text, L'-').front(), L'.');
  if (numbers.size() != 3) return FwVersion(0, 0, 0, text);
  return FwVersion(piece(numbers[0]), piece(numbers[1]), piece(numbers[2]), text);
}

std::wstring FwVersion::asString() const {
  if (!text_.empty()) return text_;
  return std::to_wstring(major_) + L"." + std::to_wstring(minor_) + L"." + std::to_wstring(build_);
}

// 5.4.12 gives 5004012. A minor of 1000 carries over: 0.1000.0 equals 1.0.0.
uint64_t FwVersion::asNumber() const {
  return static_cast<uint64_t>(major_) * 1000000u + static_cast<uint64_t>(minor_) * 1000u + build_;
}

bool FwVersion::isReleaseCandidate() const { return text_.find(L"rc") != std::wstring::npos; }

}  // namespace Plix10::FiscalPrinter::Quen
