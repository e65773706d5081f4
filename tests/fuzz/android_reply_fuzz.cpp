// A reply of the Android driver service (the text before its NUL), read as
// the device reads it and shown as its log line shows it: the reader either
// fills the outputs or refuses with a driver error, never anything else.
#include <cstdint>
#include <string>

#include "driver/params/json_reader.h"
#include "driver/remote/android_messages.h"
#include "driver/remote/owned_properties.h"
#include "driver/utils/exception.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Plix10::Fuzz::useScratchHome();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  Plix10::FiscalPrinter::Remote::OwnedProperties out;
  try {
    Plix10::FiscalPrinter::Remote::readAndroidReply(text, out, false, L"");
  } catch (const Plix10::Utils::Exception&) {
    // an unreadable reply or the service's own error
  }
  Json::Value parsed;
  if (Plix10::Utils::JsonUtils::parseJson(text, parsed))
    (void)Plix10::FiscalPrinter::Remote::androidLogText(parsed, true);
  return 0;
}
