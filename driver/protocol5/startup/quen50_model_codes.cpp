#include "driver/protocol5/startup/quen50_model_codes.h"

#include <map>

namespace Plix10::FiscalPrinter::Quen {

namespace {

// Every supported register reports its model id as its device code. A
// function-local static: its first construction is guarded by the
// language, so concurrent first calls build it once.
const std::map<int, int>& deviceCodes() {
  static const std::map<int, int> codes = [] {
    std::map<int, int> built;
    for (int code : {48, 50, 57, 61, 62, 63, 64, 66, 67, 69, 70, 72, 75, 76, 77, 78,
                     80, 81, 82, 84, 86, 87, 89, 90, 91, 93, 94, 95, 96, 97, 98, 99}) {
      built.emplace(code, code);
    }
    return built;
  }();
  return codes;
}

}  // namespace

int modelFromDeviceCode(int deviceCode) {
  const auto found = deviceCodes().find(deviceCode);
  return found == deviceCodes().end() ? 0 : found->second;
}

int knownDeviceCodeCount() { return static_cast<int>(deviceCodes().size()); }

}  // namespace Plix10::FiscalPrinter::Quen
