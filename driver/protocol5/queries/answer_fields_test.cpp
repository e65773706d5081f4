#include "driver/protocol5/queries/answer_fields.h"

#include <string>

#include <gtest/gtest.h>

#include "driver/utils/conversions.h"
#include "driver/utils/exception.h"

namespace Plix10::FiscalPrinter::Quen {
namespace {

Fields oneField(const std::string& text) { return Fields{Utils::CmdBuf::fromString(text)}; }

// Plain digits are read straight from the bytes; everything else takes the
// full reading. Both must give what the full reading gives.
TEST(AnswerFieldsTest, NumberFieldReadsAsTheFullReadingWould) {
  struct Case {
    const char* text;
    uint32_t want;
  };
  const Case kCases[] = {
      {"0", 0},
      {"7", 7},
      {"007", 7},
      {"42", 42},
      {"999999999", 999999999},     // the longest read from the bytes
      {"4294967295", 4294967295u},  // ten digits: the full reading
      {"4294967296", 0},            // past the type: no number
      {"12345678901", 0},
      {"", 0},
      {" 5", 5},  // leading blanks are allowed
      {"5 ", 0},  // nothing may follow
      {"1;", 0},
      {"+3", 3},
      {"x", 0},
      {"1.5", 0},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(numberField(oneField(c.text), 0), c.want) << '"' << c.text << '"';
    EXPECT_EQ(numberField(oneField(c.text), 0),
              Utils::StringUtils::fromWString<uint32_t>(Utils::Encodings::utf8_to_wstr(c.text)))
        << '"' << c.text << '"';
  }
}

TEST(AnswerFieldsTest, AMissingFieldIsTheRegistersFault) {
  const Fields answer{Utils::CmdBuf::fromString(std::string("1")), Utils::CmdBuf::fromString(std::string("2"))};
  EXPECT_EQ(numberField(answer, 1), 2u);
  try {
    numberField(answer, 2);
    ADD_FAILURE() << "a third field was read";
  } catch (const Utils::Exception& error) {
    EXPECT_EQ(error.code(), 5);
  }
}

}  // namespace
}  // namespace Plix10::FiscalPrinter::Quen
