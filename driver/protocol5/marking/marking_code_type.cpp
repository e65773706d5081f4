/*
 * Finds the code type by parsing the code into GS1 elements and looking at its check elements, or
 * by length and character set when none of them decides. A requested type goes through
 * engineMarkingCodeType, which keeps it, adds the positions of 91 and 92 where they matter, or
 * hands over to detection for the automatic type. No state is kept between calls.
 */
#include "driver/protocol5/marking/marking_code_type.h"

#include <string>
#include <vector>

#include "driver/capi/libplix10.h"
#include "driver/utils/base64.h"
#include "driver/utils/crc.h"
#include "driver/utils/exception.h"
#include "driver/utils/gs1_parser.h"

namespace Plix10::FiscalPrinter::Quen {

namespace {

using Utils::GS1Parser;

constexpr uint32_t kCheckKeyAi = 91;
constexpr uint32_t kCheckCodeAi = 92;
constexpr uint32_t kShortCheckAi = 93;
constexpr size_t kShortCodeLength = 29;

std::string codeTextOf(const Utils::CmdBuf& code) { return std::string(code.begin(), code.end()); }

// GS1 character set 82: what a code without a check part may be made of.
bool inCharacterSet82(uint8_t byte) {
  // The group separator 0x1D is outside the set, and so are 0x23 and 0x24, so a code with
  // separated elements cannot pass as a short one.
  return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') || byte == 0x21 ||
         byte == 0x22 || (byte >= 0x25 && byte <= 0x2F) || (byte >= 0x3A && byte <= 0x3F) || byte == 0x5F;
}

// A 44-character check value carries 28 bytes and their CRC when it is the
// checked form; a value that decodes otherwise is still a 44-character one.
uint32_t typeOf44(const std::string& value) {
  const std::vector<uint8_t> decoded = base64_decode(value);
  if (decoded.size() != 32) return LIBPLIX_MCT12_44_CHECK;
  const uint32_t crc = Utils::crc32(decoded.data(), 28, 0xFFFFFFFFu);
  // The last four bytes are the CRC, high byte first: 12 34 56 78 reads as 0x12345678.
  const uint32_t stored = (uint32_t{decoded[28]} << 24) | (uint32_t{decoded[29]} << 16) | (uint32_t{decoded[30]} << 8) |
                          uint32_t{decoded[31]};
  return crc == stored ? LIBPLIX_MCT12_44_CHECK : LIBPLIX_MCT12_44_NO_CHECK;
}

}  // namespace

MarkingCodeType detectMarkingCodeType(const Utils::CmdBuf& code) {
  MarkingCodeType found;
  bool parsed = false;
  try {
    const std::vector<GS1Parser::GS1Tag> tags = GS1Parser::parseTags(codeTextOf(code));
    parsed = true;
    // Each deciding element overwrites the type, so the last one wins. A 92 of a length other than
    // 88 or 44 leaves the type alone but still records its position.
    for (const GS1Parser::GS1Tag& tag : tags) {
      if (tag.ai == kCheckKeyAi) found.tag91Position = tag.position;
      if (tag.ai == kShortCheckAi) found.codeType = LIBPLIX_MCT12_4_NO_CHECK;
      if (tag.ai != kCheckCodeAi) continue;
      found.tag92Position = tag.position;
      if (tag.value.size() == 88) found.codeType = LIBPLIX_MCT12_88_CHECK;
      if (tag.value.size() == 44) found.codeType = typeOf44(tag.value);
    }
  } catch (const std::exception&) {
    // A code the parser refuses has no check elements it can name.
    found = MarkingCodeType();
  }
  // Also reached when parsing worked but no element decided the type; positions already found are
  // kept.
  if (!parsed || found.codeType == 0) {
    bool shortCode = code.size() == kShortCodeLength;
    for (uint8_t byte : code) shortCode = shortCode && inCharacterSet82(byte);
    found.codeType = shortCode ? LIBPLIX_MCT12_SHORT : LIBPLIX_MCT12_UNKNOWN;
  }
  return found;
}

MarkingCodeType engineMarkingCodeType(uint32_t requestedType, const Utils::CmdBuf& code) {
  switch (requestedType) {
    case LIBPLIX_MCT12_UNKNOWN:
    case LIBPLIX_MCT12_SHORT:
      return {requestedType, 0, 0};
    case LIBPLIX_MCT12_88_CHECK:
    case LIBPLIX_MCT12_44_NO_CHECK:
    case LIBPLIX_MCT12_44_CHECK:
    case LIBPLIX_MCT12_4_NO_CHECK: {
      // The requested type is not compared with the code, and an element that is absent leaves its
      // position at 0. Unlike in detection, a parser exception reaches the caller.
      MarkingCodeType found{requestedType, 0, 0};
      for (const GS1Parser::GS1Tag& tag : GS1Parser::parseTags(codeTextOf(code))) {
        if (tag.ai == kCheckKeyAi) found.tag91Position = tag.position;
        if (tag.ai == kCheckCodeAi) found.tag92Position = tag.position;
      }
      return found;
    }
    case LIBPLIX_MCT12_AUTO:
      return detectMarkingCodeType(code);
    default:
      throw Utils::Exception(LIBPLIX_ERROR_INVALID_MARKING_CODE_TYPE, L"");
  }
}

}  // namespace Plix10::FiscalPrinter::Quen
