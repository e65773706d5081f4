// The flags of the commands that open a document ("b1", "c1", "cA", "d1",
// "dA", "e1") and close it ("b2" and the closing command of each).
#pragma once

namespace Plix10::FiscalPrinter::Quen {

namespace OpenFlag {
constexpr int kElectronic = 1;    // nothing is printed
constexpr int kVat18 = 2;         // a receipt's taxes at the old rate
constexpr int kDriverPrints = 4;  // the driver prints the opening itself
}  // namespace OpenFlag

namespace CloseFlag {
constexpr int kPrinted = 1;       // the register prints the rest of an interrupted document
constexpr int kDriverPrints = 4;  // the driver prints after the document
constexpr int kFooter = 8;
}  // namespace CloseFlag

}  // namespace Plix10::FiscalPrinter::Quen
