// The binding for a build in which the add-in and the driver are one
// library: the slots take the addresses of this library's own functions, no
// file is opened, and binding cannot fail.
#pragma once

#include <cstdint>

#include "addin1c/plix10_library.h"

namespace Quen::Component1C::FiscalPrinter {

class Plix10LibraryInProcess : public Plix10Library {
 public:
  // Marks the object loaded; it is never handed to the system's loader.
  static constexpr uintptr_t kLoadedMarker = 0xDEAD;

  ~Plix10LibraryInProcess() override;
  void unload() override;
  void load(const std::wstring& path, const std::wstring& name) override;

 protected:
  void loadMethods() override;
};

}  // namespace Quen::Component1C::FiscalPrinter
