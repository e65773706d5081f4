// Searches for the driver library as a service program does and says which
// file it bound, for the test of the search from the program's own folder.
#include <dlfcn.h>

#include <cstdio>

#include "services/plix/library_loader.h"

int main() {
  using namespace Plix10::Services;
  auto table = Plix::loadLibrary("");
  if (!table) {
    std::printf("error %s\n", errorText(table.error()).c_str());
    return 1;
  }
  Dl_info info{};
  if (!table->libplix_create || !dladdr(reinterpret_cast<void*>(table->libplix_create), &info)) {
    std::printf("no create\n");
    return 1;
  }
  std::printf("loaded %s open:%s\n", info.dli_fname, table->libplix_open ? "yes" : "no");
  return 0;
}
