// Steps of the shift opening that belong to the clock synchronisation and
// to the storage's key renewal; until those are carried out they refuse,
// and the shift opening stops before "c1".
#include <string>

#include "driver/protocol5/link/quen50_fiscal_printer.h"
#include "driver/utils/exception.h"

namespace Plix10::FiscalPrinter::Quen {

void Quen50FiscalPrinter::syncTimeOnOpenShift() { throw Utils::Exception(11, L""); }

std::wstring Quen50FiscalPrinter::doReportUpdateFnmKeys() { throw Utils::Exception(11, L""); }

}  // namespace Plix10::FiscalPrinter::Quen
