#include "nox/noxa/server/grpc/software/field_limits.h"

#include <gtest/gtest.h>

namespace Nox::Server::Software {
namespace {

// Whether the text is whole UTF-8: no sequence cut short.
bool wholeUtf8(const std::string& text) {
  size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const size_t length = lead < 0x80           ? 1
                          : (lead >> 5) == 0x6  ? 2
                          : (lead >> 4) == 0xE  ? 3
                          : (lead >> 3) == 0x1E ? 4
                                                : 0;
    if (length == 0 || i + length > text.size()) return false;
    for (size_t k = 1; k < length; ++k)
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    i += length;
  }
  return true;
}

// A log line keeps the first 512 bytes of a longer text, less the start of
// a character the cut would split, and says how long the text was.
TEST(LoggedText, CutsOnACharacterBoundaryAtMostFiveHundredTwelveBytesIn) {
  struct Case {
    const char* name;
    size_t before;      // ASCII bytes before the character
    const char* glyph;  // the character at that place
    size_t kept;        // bytes the line keeps
  };
  const Case cases[] = {
      {"ASCII only", 600, "", 512},
      {"two-byte character across byte 512", 511, "ж", 511},
      {"three-byte character across byte 512", 510, "€", 510},
      {"three-byte character ending one byte past", 511, "€", 511},
      {"four-byte character across byte 512", 509, "😀", 509},
      {"four-byte character ending at byte 512", 508, "😀", 512},
      {"two-byte character starting at byte 512", 512, "ж", 512},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text = std::string(c.before, 'x') + c.glyph + std::string(100, 'y');
    const auto logged = LoggedText(text);
    const std::string suffix = "…(" + std::to_string(text.size()) + " байт)";
    ASSERT_GE(logged.size(), suffix.size());
    EXPECT_EQ(logged.substr(logged.size() - suffix.size()), suffix);
    EXPECT_EQ(logged.substr(0, logged.size() - suffix.size()), text.substr(0, c.kept));
    EXPECT_TRUE(wholeUtf8(logged));
  }
  // A text of at most the limit is logged whole.
  const std::string whole = std::string(510, 'x') + "ж";
  EXPECT_EQ(LoggedText(whole), whole);
}

}  // namespace
}  // namespace Nox::Server::Software
