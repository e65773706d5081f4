// The agent's "config.yml": whatever the file holds, decoding answers with a
// configuration or an error, and a configuration it gives is written as a
// file that reads back and is written again the same.
#include <cstdint>
#include <string_view>

#include "fuzz_support.h"
#include "nox/noxa/config/config_yaml.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto decoded = Nox::Config::decodeYaml(text);
  if (!decoded.ok()) return 0;
  const std::string written = Nox::Config::encodeYaml(*decoded);
  const auto again = Nox::Config::decodeYaml(written);
  if (!again.ok()) Plix10::Fuzz::fail("a configuration read from a file is read again once written");
  if (Nox::Config::encodeYaml(*again) != written)
    Plix10::Fuzz::fail("a configuration written and read again is the same");
  return 0;
}
