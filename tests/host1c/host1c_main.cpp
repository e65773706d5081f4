// host1c <add-in library> <method> [JSON parameters] <method> ...
// Creates the component and runs each named method through ClCallAsFunc,
// printing its result array, so that the add-in can be driven by hand.
#include <dlfcn.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "addin1c/component/plix10_1c.h"
#include "tests/host1c/addin_host.h"

namespace {

// Converts by the current C locale, so main must set it first. A wide character takes at least one
// byte of input, so size() + 1 elements always suffice: six Cyrillic letters are 12 bytes, get 13
// elements and are cut back to 6. Malformed input gives an empty string.
std::wstring widen(const std::string& text) {
  std::wstring wide(text.size() + 1, L'\0');
  size_t length = std::mbstowcs(wide.data(), text.c_str(), wide.size());
  wide.resize(length == static_cast<size_t>(-1) ? 0 : length);
  return wide;
}

template <class Function>
Function bind(void* library, const char* name) {
  return reinterpret_cast<Function>(dlsym(library, name));
}

}  // namespace

int main(int argc, char** argv) {
  // Both widen and the %ls output below convert by this locale; under the default "C" one,
  // Cyrillic text would not convert.
  std::setlocale(LC_ALL, "C.UTF-8");
  if (argc < 3) {
    std::fprintf(stderr, "usage: host1c <add-in library> <method> [JSON parameters] ...\n");
    return 2;
  }
  void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    std::fprintf(stderr, "host1c: %s\n", dlerror());
    return 1;
  }
  auto getClassNames = bind<decltype(&ClGetClassNames)>(library, "ClGetClassNames");
  auto getClassObject = bind<decltype(&ClGetClassObject)>(library, "ClGetClassObject");
  auto destroyObject = bind<decltype(&ClDestroyObject)>(library, "ClDestroyObject");
  auto init = bind<decltype(&ClInit)>(library, "ClInit");
  auto findMethod = bind<decltype(&ClFindMethod)>(library, "ClFindMethod");
  auto getNParams = bind<decltype(&ClGetNParams)>(library, "ClGetNParams");
  auto callAsFunc = bind<decltype(&ClCallAsFunc)>(library, "ClCallAsFunc");
  if (!getClassNames || !getClassObject || !destroyObject || !init || !findMethod || !getNParams || !callAsFunc) {
    std::fprintf(stderr, "host1c: %s is not an add-in library\n", argv[1]);
    return 1;
  }
  void* component = nullptr;
  if (getClassObject(getClassNames(), &component) != 1 || !component) {
    std::fprintf(stderr, "host1c: the component was not created\n");
    return 1;
  }
  Host1C::HostConnection connection;
  init(component, &connection);
  int status = 0;
  for (int i = 2; i < argc; ++i) {
    std::wstring method = widen(argv[i]);
    std::wstring params = L"[]";
    // An argument starting with '[' belongs to the method before it. For Open [""] Close, the
    // first pass takes two arguments and Close then runs with the default "[]".
    if (i + 1 < argc && argv[i + 1][0] == '[') params = widen(argv[++i]);
    long number = findMethod(component, method.c_str());
    if (number < 0) {
      std::fprintf(stderr, "host1c: no method %s\n", argv[i]);
      // An unknown method makes the exit status 1 but the remaining ones still run. A method that
      // is found and fails prints "failed" and leaves the status alone.
      status = 1;
      continue;
    }
    std::vector<wchar_t> out(PLIX10_1C_RESULT_CHARS + 1, L'\0');
    // The count is what the add-in declares for the method, not the number of values typed.
    bool called = callAsFunc(component, number, out.data(), params.c_str(), getNParams(component, number));
    std::printf("%s %ls", called ? "ok" : "failed", out.data());
  }
  // Must precede dlclose, because the component's code lives in the library.
  destroyObject(&component);
  dlclose(library);
  return status;
}
