// The protocol-5 model tables: for every model code with settings of its
// own, the constant table of setting descriptors (ascending, ended by the
// record numbered -1) and the settings form that front ends draw, as UTF-8
// JSON text. Generated from the settings catalogue while building; the
// detector's model rows point at them.
#pragma once

#include "driver/frame/kkt_parameter.h"

// The model codes that carry a table.
// clang-format off
#define PLIX_P5_MODELS_WITH_TABLES(X)                                                                    \
  X(48) X(50) X(57) X(61) X(62) X(63) X(64) X(66) X(67) X(69) X(70) X(76) X(77) X(78) X(80) X(81) X(82) \
  X(84) X(86) X(87) X(89) X(90) X(91) X(93) X(94) X(95) X(96) X(97) X(98) X(99)
// clang-format on

namespace Plix10::FiscalPrinter::Quen {

#define PLIX_P5_DECLARE_MODEL_TABLES(model)            \
  extern const KKTParameter kModelParameters##model[]; \
  extern const unsigned char kModelSettingsForm##model[];
PLIX_P5_MODELS_WITH_TABLES(PLIX_P5_DECLARE_MODEL_TABLES)
#undef PLIX_P5_DECLARE_MODEL_TABLES

}  // namespace Plix10::FiscalPrinter::Quen
