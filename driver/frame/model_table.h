// The cash-register models a handle can be set to, and the model lists that
// applications offer from them.
#pragma once

#include <span>

#include <json/value.h>

namespace Plix10::FiscalPrinter {

// Which detector opens a model's register. The handle binds each kind to its
// detector factory; this table stays free of the layers that build them.
enum class DetectorKind {
  Protocol5,       // the protocol-5 detector (automatic model 500 included)
  AndroidService,  // the Android driver service (model 99999)
};

struct FiscalPrinterDescription {
  int model;
  const wchar_t* name;  // display name, only for the lists' "description"
  DetectorKind detector;
  bool quenOnly;   // in the list of the maker's models
  bool for1C;      // in the list offered to the 1C add-in
  bool visible;    // in the model lists at all
  bool enabled;    // the handle accepts the model
  bool automatic;  // in the list of models that find their device by themselves
};

// Every row in table order.
std::span<const FiscalPrinterDescription> modelTable();
// The enabled row of the model, or null when the handle must refuse it.
const FiscalPrinterDescription* findEnabledModel(int model);

// Arrays of {"key": model id as decimal text, "description": name}, in
// table order, of the enabled and visible rows with the list's own flag.
Json::Value modelsMapping();
Json::Value quenOnlyModelsMapping();
Json::Value modelsFor1CMapping();
Json::Value autoModelsMapping();

}  // namespace Plix10::FiscalPrinter
