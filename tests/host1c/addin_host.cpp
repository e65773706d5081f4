/*
 * Opens an add-in library with dlopen and calls its exported functions through addresses looked up
 * by name, each cast to the signature the call needs. A missing library or export comes back as an
 * empty string, null or -1 rather than as a call through a null pointer. The free functions
 * convert between wchar_t text and the host's zero-terminated units, one unit per character.
 */
#include "tests/host1c/addin_host.h"

#include <dlfcn.h>

namespace Host1C {

AddInLibrary::AddInLibrary(const std::string& path) : m_handle(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {
  if (!m_handle) m_error = dlerror();
}

AddInLibrary::~AddInLibrary() {
  if (m_handle) dlclose(m_handle);
}

void* AddInLibrary::symbol(const char* name) const { return m_handle ? dlsym(m_handle, name) : nullptr; }

std::wstring AddInLibrary::classNames() const {
  auto names = reinterpret_cast<const WCHAR_T* (*)()>(symbol("GetClassNames"));
  return names ? wideString(names()) : std::wstring();
}

IComponentBase* AddInLibrary::create(const std::wstring& className) const {
  auto get = reinterpret_cast<long (*)(const WCHAR_T*, IComponentBase**)>(symbol("GetClassObject"));
  IComponentBase* component = nullptr;
  // The returned number is dropped: a refusal shows as a component still null. The converted name
  // is a temporary that lives only until this call returns.
  if (get) get(hostString(className).data(), &component);
  return component;
}

long AddInLibrary::destroy(IComponentBase** component) const {
  auto destroyObject = reinterpret_cast<long (*)(IComponentBase**)>(symbol("DestroyObject"));
  return destroyObject ? destroyObject(component) : -1;
}

std::vector<WCHAR_T> hostString(const std::wstring& text) {
  std::vector<WCHAR_T> units(text.begin(), text.end());
  units.push_back(0);
  return units;
}

std::wstring wideString(const WCHAR_T* text) {
  std::wstring wide;
  for (; text && *text; ++text) wide.push_back(static_cast<wchar_t>(*text));
  return wide;
}

tVariant textVariant(IMemoryManager& memory, const std::wstring& text) {
  tVariant v{};
  v.vt = VTYPE_PWSTR;
  void* block = nullptr;
  memory.AllocMemory(&block, static_cast<unsigned long>((text.size() + 1) * sizeof(WCHAR_T)));
  auto* units = static_cast<WCHAR_T*>(block);
  for (size_t i = 0; i < text.size(); ++i) units[i] = static_cast<WCHAR_T>(text[i]);
  v.pwstrVal = units;
  // The length leaves out the closing zero: "abc" gives 3, though room for 4 units was requested.
  v.wstrLen = static_cast<uint32_t>(text.size());
  return v;
}

tVariant typedVariant(TYPEVAR type) {
  tVariant v{};
  v.vt = type;
  return v;
}

}  // namespace Host1C
