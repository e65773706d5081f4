// The os-release text of the software inventory: whatever the file holds,
// the record is a Linux one whose name is one line of the file at most.
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "nox/noxa/softstats/linux_manager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const auto info = Nox::SoftStats::linuxOsInfo(text, "6.1.0", "x86_64");
  if (info.Type != "Linux" || info.Version != "6.1.0" || info.Architecture != "x64")
    Plix10::Fuzz::fail("the record's fixed fields do not depend on the file");
  if (info.Name.find('\n') != std::string::npos || info.Name.size() > text.size())
    Plix10::Fuzz::fail("the name is a part of one line");
  return 0;
}
