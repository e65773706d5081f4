// The step of the shift opening that belongs to the storage's key renewal;
// until that is carried out it refuses, and the shift opening stops before
// "c1".
#include <string>

#include "driver/protocol5/link/quen50_fiscal_printer.h"
#include "driver/utils/exception.h"

namespace Plix10::FiscalPrinter::Quen {

std::wstring Quen50FiscalPrinter::doReportUpdateFnmKeys() { throw Utils::Exception(11, L""); }

}  // namespace Plix10::FiscalPrinter::Quen
