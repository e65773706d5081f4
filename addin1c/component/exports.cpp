/*
 * Hands the component to the host as a raw pointer, which the host owns from GetClassObject until
 * DestroyObject.
 */
#include "addin1c/component/exports.h"

#include <cstdlib>
#include <memory>

#include "addin1c/component/plix1c.h"
#include "addin1c/text_conversions.h"

using Quen::Component1C::FiscalPrinter::kClassName;
using Quen::Component1C::FiscalPrinter::Plix1C;

long GetClassObject(const WCHAR_T* name, IComponentBase** component) {
  std::wstring wide = Quen::Component1C::Utils::shortToWstr(name, 0);
  // A slot that already holds an object is refused, since overwriting it would lose that object.
  if (!component || *component) return 0;
  // Any other name, even in another letter case, leaves the slot null yet still answers 1.
  if (wide == kClassName) *component = std::make_unique<Plix1C>(wide).release();
  return 1;
}

long DestroyObject(IComponentBase** component) {
  if (!component || !*component) return -1;
  std::unique_ptr<IComponentBase> owned(*component);
  *component = nullptr;
  return 0;
}

const WCHAR_T* GetClassNames() {
  // Made once and kept while the library is loaded: the host may hold it.
  static const std::unique_ptr<WCHAR_T, decltype(&std::free)> names(
      Quen::Component1C::Utils::wstrToShortAlloc(nullptr, kClassName, nullptr), &std::free);
  return names.get();
}

int SetPlatformCapabilities(int) { return 1; }
