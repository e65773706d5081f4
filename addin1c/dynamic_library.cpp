#include "addin1c/dynamic_library.h"

#include <dlfcn.h>

#include "addin1c/text_conversions.h"

namespace Quen::Component1C::Utils {

DynamicLibrary::~DynamicLibrary() { DynamicLibrary::unload(); }

void DynamicLibrary::unload() {
  if (!m_handle) return;
  dlclose(m_handle);
  m_handle = nullptr;
}

void DynamicLibrary::load(const std::wstring& path, const std::wstring& name) {
  m_name = name;
  if (isLoaded()) unload();
  const std::wstring fullPath = path.empty() ? name : path + L"/" + name;
  // A path relative to the current folder would load whatever lies in the
  // host's working folder; only an absolute path or a bare name (which the
  // loader's search never takes from the current folder) is opened.
  // An empty name would open the host program itself.
  if (name.empty()) throw Errors::NotLoadedException(fullPath, L"имя библиотеки не задано");
  const bool bareName = fullPath.find(L'/') == std::wstring::npos;
  if (!bareName && fullPath.front() != L'/')
    throw Errors::NotLoadedException(path.empty() ? fullPath : path, L"путь не абсолютный");
  dlerror();
  m_handle = dlopen(wstrToUtf8(fullPath).c_str(), RTLD_LAZY);
  if (!m_handle) {
    const char* reason = dlerror();
    throw Errors::NotLoadedException(fullPath, utf8ToWstr(reason ? reason : ""));
  }
  try {
    loadMethods();
  } catch (...) {
    unload();
    throw;
  }
}

void* DynamicLibrary::resolveAddress(const char* name) const {
  void* address = m_handle ? dlsym(m_handle, name) : nullptr;
  if (!address) throw Errors::NotLoadedException(m_name, L"symbol " + utf8ToWstr(name) + L" not found");
  return address;
}

}  // namespace Quen::Component1C::Utils
