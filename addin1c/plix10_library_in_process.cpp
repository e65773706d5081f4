#include "addin1c/plix10_library_in_process.h"

namespace Quen::Component1C::FiscalPrinter {

// Clears the marker before the base's destructor could take it for a
// library to close.
Plix10LibraryInProcess::~Plix10LibraryInProcess() { Plix10LibraryInProcess::unload(); }

void Plix10LibraryInProcess::unload() { m_handle = nullptr; }

void Plix10LibraryInProcess::load(const std::wstring&, const std::wstring& name) {
  m_name = name;
  m_handle = reinterpret_cast<void*>(kLoadedMarker);
  loadMethods();
}

void Plix10LibraryInProcess::loadMethods() {
#define PLIX10_TAKE_ADDRESS(name) m_##name = &::libplix_##name;
  PLIX10_BOUND_FUNCTIONS(PLIX10_TAKE_ADDRESS)
#undef PLIX10_TAKE_ADDRESS
}

}  // namespace Quen::Component1C::FiscalPrinter
