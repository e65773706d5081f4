// A library opened at run time and bound by name. A failed load or binding
// leaves nothing loaded, so the next use tries again from the start.
#pragma once

#include <string>

#include "addin1c/errors.h"

namespace Quen::Component1C::Utils {

class DynamicLibrary {
 public:
  DynamicLibrary() = default;
  DynamicLibrary(const DynamicLibrary&) = delete;
  DynamicLibrary& operator=(const DynamicLibrary&) = delete;
  virtual ~DynamicLibrary();

  virtual void unload();
  virtual bool isLoaded() const { return m_handle != nullptr; }
  // Opens "<path>/<name>", or the bare name through the loader's search when
  // the path is empty, then binds. Throws NotLoadedException.
  virtual void load(const std::wstring& path, const std::wstring& name);

 protected:
  virtual void loadMethods() = 0;

  // The export of that name typed as the slot it goes to.
  template <class Function>
  Function resolveSymbol(const char* name) const {
    return reinterpret_cast<Function>(resolveAddress(name));
  }

  void* m_handle = nullptr;
  std::wstring m_name;

 private:
  void* resolveAddress(const char* name) const;
};

}  // namespace Quen::Component1C::Utils
