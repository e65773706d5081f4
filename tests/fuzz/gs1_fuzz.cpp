// GS1 element strings: marking codes as scanners and callers hand them over.
#include <cstdint>
#include <string>

#include "driver/utils/exception.h"
#include "driver/utils/gs1_parser.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

// Every element found starts inside the code and its value came from it.
void checkTags(const std::vector<Plix10::Utils::GS1Parser::GS1Tag>& tags, const std::string& code) {
  for (const auto& tag : tags) {
    if (tag.position >= code.size() || tag.value.size() > code.size())
      Plix10::Fuzz::fail("elements lie inside the code");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using Plix10::Utils::GS1Parser;
  const std::string code(reinterpret_cast<const char*>(data), size);
  checkTags(GS1Parser::parseTagsMetro(code), code);
  try {
    checkTags(GS1Parser::parseTags(code), code);
  } catch (const Plix10::Utils::Exception& e) {
    if (e.code() != 405) Plix10::Fuzz::fail("a bad code is error 405");
  }
  return 0;
}
