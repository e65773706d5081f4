// What the detector hands the protocol-5 device's start-up for each model:
// the model's table of device settings and its settings pattern, and a
// second pair that the detector only carries.
#pragma once

#include <span>

namespace Plix10::FiscalPrinter::Quen {

struct KKTParameter;

struct FiscalPrinterDescription {
  int model;
  const KKTParameter* secondParameters;
  const unsigned char* secondPattern;
  const KKTParameter* parameters;
  const unsigned char* pattern;
};

// Every row, model 0 first.
std::span<const FiscalPrinterDescription> modelDescriptions();
// The row of a model; a model without one (the automatic model 500 among
// them) reads as a row without tables.
FiscalPrinterDescription describeModel(int model);

}  // namespace Plix10::FiscalPrinter::Quen
