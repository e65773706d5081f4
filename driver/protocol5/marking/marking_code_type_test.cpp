/*
 * Checks type detection and requested types through engineMarkingCodeType alone, with codes put
 * together from one product part and different check elements. The table of cases covers each type
 * detection can return, and the second test shows that an explicit type is kept even when the code
 * would suggest another one.
 */
#include "driver/protocol5/marking/marking_code_type.h"

#include <string>

#include <gtest/gtest.h>

#include "driver/utils/base64.h"
#include "driver/utils/crc.h"
#include "driver/utils/exception.h"

namespace Plix10::FiscalPrinter::Quen {
namespace {

const std::string GS = "\x1D";
const std::string kProper = "0104601234567893215Abc";  // 22 bytes: 91 sits at 23

Utils::CmdBuf bytesOf(const std::string& text) { return Utils::CmdBuf(std::vector<uint8_t>(text.begin(), text.end())); }

// 28 bytes and their CRC, big-endian, or a wrong CRC.
std::string checkValue44(bool goodCrc) {
  std::vector<uint8_t> bytes(32);
  // Any fixed pattern would do; the largest value is 27 * 7 + 1 = 190, so no byte wraps.
  for (int i = 0; i < 28; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + 1);
  uint32_t crc = Utils::crc32(bytes.data(), 28, 0xFFFFFFFFu);
  // Flipping one bit is enough to make the stored CRC differ while the length stays the same.
  if (!goodCrc) crc ^= 1;
  for (int i = 0; i < 4; ++i) bytes[28 + i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
  // 32 bytes encode to 44 base64 characters, the length that makes detection look at the CRC.
  return base64_encode(bytes.data(), bytes.size());
}

TEST(MarkingCodeTypeTest, DetectsTheTypeFromTheCheckElements) {
  struct Case {
    std::string code;
    uint32_t type;
    uint32_t position91;
    uint32_t position92;
  };
  // Positions count from 0: the separator after the 22-byte product part is at 22, so 91 starts at
  // 23. Its six characters and another separator put 92 at 30.
  const std::string with91 = kProper + GS + "91FFD0" + GS + "92";
  const Case kCases[] = {
      {with91 + std::string(88, 'A'), 2, 23, 30},
      {with91 + checkValue44(true), 4, 23, 30},
      {with91 + checkValue44(false), 3, 23, 30},
      // 44 characters that do not decode to 32 bytes.
      {with91 + std::string(40, 'A') + "!!!!", 4, 23, 30},
      {kProper + GS + "93ab12", 5, 0, 0},
      // A 92 of another length decides nothing; the code is not a short one.
      {with91 + std::string(10, 'A'), 0, 23, 30},
      {std::string(29, 'a'), 1, 0, 0},
      {std::string(30, 'a'), 0, 0, 0},
      // A code the parser refuses, 29 bytes of the set.
      {"9999" + std::string(25, 'z'), 1, 0, 0},
      {std::string(28, 'a') + "\x7F", 0, 0, 0},
  };
  for (const Case& c : kCases) {
    // 256 asks for detection, so the expected type comes from the code itself.
    const MarkingCodeType found = engineMarkingCodeType(256, bytesOf(c.code));
    EXPECT_EQ(found.codeType, c.type) << c.code;
    EXPECT_EQ(found.tag91Position, c.position91) << c.code;
    EXPECT_EQ(found.tag92Position, c.position92) << c.code;
  }
}

TEST(MarkingCodeTypeTest, RequestedTypesKeepTheirValue) {
  const Utils::CmdBuf code = bytesOf(kProper + GS + "91FFD0" + GS + "92" + std::string(88, 'A'));
  // For these two types the code is not parsed, so the position stays 0 although the code does
  // hold a 91.
  for (uint32_t type : {0u, 1u}) {
    const MarkingCodeType found = engineMarkingCodeType(type, code);
    EXPECT_EQ(found.codeType, type);
    EXPECT_EQ(found.tag91Position, 0u);
  }
  // The code has an 88-character 92, which detection would call type 2, yet 3, 4 and 5 come back
  // unchanged with the same positions.
  for (uint32_t type : {2u, 3u, 4u, 5u}) {
    const MarkingCodeType found = engineMarkingCodeType(type, code);
    EXPECT_EQ(found.codeType, type);
    EXPECT_EQ(found.tag91Position, 23u);
    EXPECT_EQ(found.tag92Position, 30u);
  }
  // These values surround the accepted ones, 0 to 5 and 256, on both sides of each gap.
  for (uint32_t type : {6u, 7u, 255u, 257u}) {
    try {
      engineMarkingCodeType(type, code);
      ADD_FAILURE() << type;
    } catch (const Utils::Exception& e) {
      EXPECT_EQ(e.code(), 244) << type;
    }
  }
}

}  // namespace
}  // namespace Plix10::FiscalPrinter::Quen
