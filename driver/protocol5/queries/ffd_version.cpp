/*
 * Maps a version code to the driver's version number by comparing the whole text, without parsing
 * it.
 */
#include "driver/protocol5/queries/ffd_version.h"

namespace Plix10::FiscalPrinter::Quen {

int ffdVersionFromCode(const std::wstring& code) {
  if (code == L"1") return kFfd100;
  if (code == L"2") return kFfd105;
  if (code == L"3") return kFfd110;
  if (code == L"4") return kFfd120;
  return kFfdUnknown;
}

}  // namespace Plix10::FiscalPrinter::Quen
