// The fiscal data format (FFD) versions as the driver numbers them, and the
// small codes by which the register and the fiscal storage name them.
#pragma once

#include <string>

namespace Plix10::FiscalPrinter::Quen {

constexpr int kFfdUnknown = 0;
constexpr int kFfd100 = 100;
constexpr int kFfd105 = 105;
constexpr int kFfd110 = 110;
constexpr int kFfd120 = 120;

// "1" to "4" give 100, 105, 110 and 120; any other text, "01" and "4 "
// among them, gives 0: the whole text is the code.
int ffdVersionFromCode(const std::wstring& code);

}  // namespace Plix10::FiscalPrinter::Quen
