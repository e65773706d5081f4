/*
 * Ties a device to its owning handle and builds the 16-byte driver version record. The
 * certification question is passed to the handle through a cast from void*, so the pointer must
 * really be a FiscalPrinterHandle by the time it is asked. The record has two sources: build
 * constants fill its first six bytes, and the suffix of the version text goes after them.
 */
#include "driver/frame/base_fiscal_printer.h"

#include <vector>

#include "driver/frame/container_versions.h"
#include "driver/frame/fiscal_printer_handle.h"
#include "driver/params/param_ids.h"
#include "driver/params/property.h"
#include "driver/utils/string_utils.h"
#include "driver/version.h"

namespace Plix10::FiscalPrinter {

// The empty wide literal makes the whole concatenated text wide.
const wchar_t* const BaseFiscalPrinter::kDriverVersion = L"" PLIX10_VERSION_STRING;

BaseFiscalPrinter::BaseFiscalPrinter(void* handle, const Settings& settings)
    : FiscalPrinter(settings), handle_(handle) {}

bool BaseFiscalPrinter::isCertification() { return static_cast<FiscalPrinterHandle*>(handle_)->isCertification(); }

bool BaseFiscalPrinter::findSettingValuePredicate(const Utils::Property* property) {
  return property->id() == Params::LIBPLIX_PARAM_SETTING_VALUE;
}

std::wstring BaseFiscalPrinter::numberToVersionP5(uint32_t version) const {
  // The leading :: reaches the free function; without it the member would call itself.
  return ::Plix10::FiscalPrinter::numberToVersionP5(version);
}

Utils::CmdBuf BaseFiscalPrinter::driverVersionToBuffer() const { return driverVersionRecord(kDriverVersion); }

Utils::CmdBuf BaseFiscalPrinter::driverVersionRecord(const std::wstring& versionText) {
  // This build's version, release "r": constants, not parsed from the text.
  Utils::CmdBuf record(16);
  record[0] = PLIX10_VERSION_MAJOR;
  record[1] = PLIX10_VERSION_MINOR;
  record[2] = PLIX10_VERSION_PATCH;
  record[3] = PLIX10_VERSION_TWEAK;
  record[4] = 0x00;
  record[5] = 0x72;

  std::vector<std::wstring> pieces;
  std::wstring piece;
  for (wchar_t c : versionText) {
    if (c == L'-') {
      if (!piece.empty()) pieces.push_back(piece);
      piece.clear();
    } else {
      piece += c;
    }
  }
  if (!piece.empty()) pieces.push_back(piece);

  std::wstring suffix;
  for (size_t i = 1; i < pieces.size(); ++i) {
    if (i > 1) suffix += L'-';
    suffix += pieces[i];
  }
  // Bytes 6 to 15 hold ten characters; a longer suffix would run past the record's end.
  if (suffix.size() > 10) suffix.resize(10);
  for (size_t i = 0; i < suffix.size(); ++i) record[static_cast<int>(6 + i)] = static_cast<uint8_t>(suffix[i]);
  return record;
}

}  // namespace Plix10::FiscalPrinter
