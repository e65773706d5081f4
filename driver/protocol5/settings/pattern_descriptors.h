// The descriptors the device makes from its settings pattern. Their texts
// are allocated with malloc by the pattern setting that fills them, so they
// are released here, with the descriptor, by free.
#pragma once

#include <cstdlib>
#include <memory>
#include <vector>

#include "driver/frame/kkt_parameter.h"

namespace Plix10::FiscalPrinter::Quen {

struct FreePatternDescriptor {
  void operator()(KKTParameter* descriptor) const {
    std::free(const_cast<wchar_t*>(descriptor->name));
    std::free(const_cast<char*>(descriptor->address));
    for (auto& value : descriptor->values) std::free(const_cast<wchar_t*>(value.text));
    std::default_delete<KKTParameter>()(descriptor);
  }
};

using PatternDescriptor = std::unique_ptr<KKTParameter, FreePatternDescriptor>;

// A zero-filled descriptor owned by the caller.
inline PatternDescriptor makePatternDescriptor() {
  return PatternDescriptor(std::make_unique<KKTParameter>().release());
}

}  // namespace Plix10::FiscalPrinter::Quen
