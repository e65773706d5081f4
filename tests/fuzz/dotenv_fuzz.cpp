// The ".env" file of a service program's working folder: whatever it holds,
// the reader answers with assignments or refuses the whole text, and every
// name it gives is one the environment can hold.
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "services/platform/dotenv.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto parsed = Plix10::Services::parseDotEnv(text);
  if (!parsed.ok()) return 0;
  for (const auto& assignment : *parsed) {
    const std::string& name = assignment.first;
    if (name.empty() || name.find_first_of("=\n\r") != std::string::npos || name.find('\0') != std::string::npos)
      Plix10::Fuzz::fail("a name the environment can hold");
  }
  return 0;
}
