// The versions of the register's firmware parts as "22" answers them:
// device code, project number, firmware, templates, configuration and boot
// loader, all texts in CP866.
#include "driver/protocol5/link/quen50_fiscal_printer.h"
#include "driver/protocol5/queries/answer_fields.h"

namespace Plix10::FiscalPrinter::Quen {

std::vector<std::wstring> Quen50FiscalPrinter::doGetFirmwareVersions() {
  const Fields answer = queryFiscal('2', '2');
  std::vector<std::wstring> versions;
  versions.reserve(answer.size());
  for (const Utils::CmdBuf& field : answer) versions.push_back(field.asString(Utils::Encodings::Cp866));
  return versions;
}

// A fresh answer every time: the register may have been flashed since.
// An answer without the asked field is the register's fault (error 5).
std::wstring Quen50FiscalPrinter::doGetFirmwareVersion(int index) {
  if (index < 0) throw Utils::Exception(5, L"");
  return textField(queryFiscal('2', '2'), static_cast<size_t>(index), Utils::Encodings::Cp866);
}

}  // namespace Plix10::FiscalPrinter::Quen
