// A test's hold on the fake driver library of one folder: the file's path,
// and its fakedrv_ controls looked up by name. The binding under test opens
// the same file, so both see one fake.
#pragma once

#include <dlfcn.h>

#include <string>
#include <vector>

#include "fake_driver_controls.h"

class FakeDriverLibrary {
 public:
  // folder: the one to put into PLIX10_INSTALL_DIR; the library is <folder>/lib/libplix10.so.
  explicit FakeDriverLibrary(const std::string& folder)
      : m_folder(folder), m_handle(dlopen((folder + "/lib/libplix10.so").c_str(), RTLD_NOW | RTLD_LOCAL)) {}
  ~FakeDriverLibrary() {
    if (m_handle) dlclose(m_handle);
  }
  FakeDriverLibrary(const FakeDriverLibrary&) = delete;
  FakeDriverLibrary& operator=(const FakeDriverLibrary&) = delete;

  bool loaded() const { return m_handle != nullptr; }
  const std::string& folder() const { return m_folder; }

  template <class Function>
  Function control(const char* name) const {
    return reinterpret_cast<Function>(m_handle ? dlsym(m_handle, name) : nullptr);
  }

  void reset() const { control<decltype(&fakedrv_reset)>("fakedrv_reset")(); }

  std::vector<std::string> calls() const {
    std::vector<std::string> out;
    int count = control<decltype(&fakedrv_call_count)>("fakedrv_call_count")();
    auto read = control<decltype(&fakedrv_call)>("fakedrv_call");
    for (int i = 0; i < count; ++i) out.push_back(readText(read, i));
    return out;
  }

  int countCalls(const char* function) const {
    return control<decltype(&fakedrv_count_calls)>("fakedrv_count_calls")(function);
  }

  std::vector<std::string> logLines() const {
    std::vector<std::string> out;
    int count = control<decltype(&fakedrv_log_count)>("fakedrv_log_count")();
    auto read = control<decltype(&fakedrv_log_line)>("fakedrv_log_line");
    for (int i = 0; i < count; ++i) out.push_back(readText(read, i));
    return out;
  }

 private:
  template <class Read>
  static std::string readText(Read read, int index) {
    int size = read(index, nullptr, 0);
    std::string text(static_cast<size_t>(size > 0 ? size : 1), '\0');
    read(index, text.data(), size);
    text.resize(static_cast<size_t>(size > 0 ? size - 1 : 0));
    return text;
  }

  std::string m_folder;
  void* m_handle;
};
