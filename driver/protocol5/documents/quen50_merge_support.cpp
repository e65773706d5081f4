// Whether the register can print merged items: FFD 1.2, not autonomous, and
// a firmware from 5.12.0 on (a development firmware always can).
#include <string>
#include <vector>

#include "driver/logging/logger.h"
#include "driver/protocol5/link/quen50_fiscal_printer.h"
#include "driver/utils/exception.h"

namespace Plix10::FiscalPrinter::Quen {

namespace {

constexpr char kMergeSupportLogTag[] = "FiscalPrinter";
// On the scale of versionNumber(): 5 * 10000 + 12 * 100 + 0.
constexpr int kFirstMergingFirmware = 51200;

// Adds to whatever the reason already holds, one reason per line.
void addReason(std::wstring& reason, const wchar_t* text) {
  if (!reason.empty()) reason += L"\n";
  reason += text;
}

// "5.12.1" as 51201; missing or unreadable parts count 0.
int versionNumber(const std::wstring& text) {
  // Versions compare correctly as numbers while the second and third parts stay below 100. A
  // fourth part is not read.
  int parts[3] = {0, 0, 0};
  size_t start = 0;
  for (int& part : parts) {
    if (start > text.size()) break;
    const size_t dot = text.find(L'.', start);
    const std::wstring piece = text.substr(start, dot == std::wstring::npos ? std::wstring::npos : dot - start);
    try {
      // std::stoi stops at the first character that is not a digit, so "12rc" counts as 12; it
      // throws when there is no number or it does not fit an int.
      part = piece.empty() ? 0 : std::stoi(piece);
    } catch (const std::exception&) {
      part = 0;
    }
    if (dot == std::wstring::npos) break;
    start = dot + 1;
  }
  return parts[0] * 10000 + parts[1] * 100 + parts[2];
}

}  // namespace

// With collectAll false the first obstacle ends the check; with true the later checks still run
// and add their reasons.
bool Quen50FiscalPrinter::validateMergePositionsSupport(std::wstring& reason, bool collectAll) {
  bool supported = true;
  try {
    if (ffdVersion() < 120) {
      addReason(reason,
                L"Функционал объединения позиций не доступен для текущей версии ФФД! Доступно, начиная с "
                L"версии ФФД 1.2.");
      if (!collectAll) return false;
      supported = false;
    }
    const auto autonomous = getRegistrationParam(1002);
    // A missing registration parameter counts as not autonomous.
    if (autonomous && autonomous->asBool()) {
      addReason(reason, L"Функционал объединения позиций в ПФ чека не доступен для автономного режима!");
      if (!collectAll) return false;
      supported = false;
    }
    const std::vector<std::wstring> versions = doGetFirmwareVersions();
    // A short list or an unreadable version gives 0, which the next check lets pass: an unknown
    // version does not rule merging out.
    const int version = versions.size() > 4 ? versionNumber(versions[4]) : 0;
    if (version != 0 && version < kFirstMergingFirmware && !isDebugFirmware()) {
      addReason(reason, L"Функционал объединения позиций в ПФ чека не поддерживается текущей версией прошивки ККТ!");
      return false;
    }
  } catch (const Utils::Exception&) {
    // A failed query counts as no support, and the reason may then be empty.
    return false;
  }
  return supported;
}

void Quen50FiscalPrinter::checkMergePositionsSupport() {
  if (settings().MergeReceiptItems == 0) return;
  std::wstring reason;
  if (validateMergePositionsSupport(reason, false)) return;
  reason += L" Опция (LIBPLIX_SETTING_MERGE_RECEIPT_ITEMS) будет отключена.";
  Logger& log = Logger::instance();
  if (log.isEnabled(kMergeSupportLogTag, Logger::Warn)) log.warn(kMergeSupportLogTag, L"%ls", reason.c_str());
  // Later receipts then no longer see the option, which isMergingOn() would otherwise read from
  // the settings.
  disableMergeReceiptItems();
}

}  // namespace Plix10::FiscalPrinter::Quen
