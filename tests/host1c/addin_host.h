// A stand-in for the 1C platform: it opens an add-in library, creates the
// component by class name, gives it a connection and an allocator, and
// calls each operation through the interface view that declares it.
#pragma once
#include <string>
#include <vector>

#include "addin1c/nativeapi/addin_def_base.h"
#include "addin1c/nativeapi/component_base.h"
#include "addin1c/nativeapi/memory_manager.h"

namespace Host1C {

// The host's connection; this desktop host has no Android helper.
class HostConnection : public IAddInDefBaseEx {
 public:
  void* GetInterface(HostInterface) override { return nullptr; }
};

class AddInLibrary {
 public:
  explicit AddInLibrary(const std::string& path);
  ~AddInLibrary();
  AddInLibrary(const AddInLibrary&) = delete;
  AddInLibrary& operator=(const AddInLibrary&) = delete;

  bool loaded() const { return m_handle != nullptr; }
  std::string error() const { return m_error; }
  void* symbol(const char* name) const;

  std::wstring classNames() const;
  // Null when the library refuses the name.
  IComponentBase* create(const std::wstring& className) const;
  long destroy(IComponentBase** component) const;

 private:
  void* m_handle = nullptr;
  std::string m_error;
};

// A host string: 16-bit units with their closing zero.
std::vector<WCHAR_T> hostString(const std::wstring& text);
std::wstring wideString(const WCHAR_T* text);

// Parameter arrays of any variant type.
tVariant textVariant(IMemoryManager& memory, const std::wstring& text);
tVariant typedVariant(TYPEVAR type);

}  // namespace Host1C
