// The update service's "config.yml": whatever the file holds, decoding
// answers with settings or an error, and settings it gives survive being
// written back and read again.
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "nox/noxu/config/yaml_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const auto decoded = Nox::Noxu::Config::decodeSettings(text);
  if (!decoded.ok()) return 0;
  if (!Nox::Noxu::Config::decodeSettings(Nox::Noxu::Config::encodeSettings(*decoded)).ok())
    Plix10::Fuzz::fail("settings read from a file are read again once written");
  return 0;
}
