/*
 * Drives the Barcode constructor with real zint encoding and looks at what comes out: the
 * picture's size and pixels, the modified text, and the error code and description on refusal. The
 * helpers make and failureOf split the work, one for texts that should build and one for texts
 * that should not, with Options supplying the settings a test does not care about. Exact symbols
 * are not compared with stored pictures; the tests compare one drawing with another or check
 * single properties.
 */
#include "driver/utils/graphic/barcode.h"

#include <functional>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "driver/utils/exception.h"

namespace Plix10::Utils::Graphic {
namespace {

struct Options {
  bool printText = true;
  int correction = Barcode::kCorrectionDefault;
  int columns = 0;
  int version = 0;
  bool invert = false;
  int height = 50;
};

// Takes the type as int so that the case tables can also hold a number without a named constant;
// the cast happens only here.
std::unique_ptr<Barcode> make(const std::wstring& text, int type, const Options& o = {}) {
  return std::make_unique<Barcode>(text, static_cast<libplix_barcode_type>(type), o.printText, o.correction, o.columns,
                                   o.version, o.invert, o.height);
}

// 0 when it builds; otherwise the driver error code and its description.
int failureOf(const std::wstring& text, int type, std::wstring* description = nullptr, const Options& o = {}) {
  // Only the driver's Exception is turned into a code. Anything else, such as std::bad_alloc,
  // passes through and fails the test.
  try {
    make(text, type, o);
  } catch (const Exception& e) {
    if (description) *description = e.description();
    return e.code();
  }
  return 0;
}

// One byte per pixel, where 1 is dark and 0 is light; the count and the inversion in the tests
// below rely on that.
std::vector<uint8_t> row(const Image& image, int y) {
  const auto line = image.getLine(y);
  return std::vector<uint8_t>(line.begin(), line.end());
}

TEST(BarcodeTest, EveryTypeIsDrawnOrRefused) {
  struct Case {
    int type;
    const wchar_t* text;
    bool twoD;
  };
  // The EAN, UPC and ITF-14 texts are one digit short of full length, so they are encoded as
  // given, with neither padding nor a check digit to compare.
  const Case kCases[] = {
      {LIBPLIX_BT_EAN_8, L"1234567", false},
      {LIBPLIX_BT_EAN_13, L"590123412345", false},
      {LIBPLIX_BT_UPC_A, L"03600029145", false},
      {LIBPLIX_BT_UPC_E, L"0123456", false},
      {LIBPLIX_BT_CODE_39, L"ABC", false},
      {LIBPLIX_BT_CODE_93, L"abc", false},
      {LIBPLIX_BT_CODE_128, L"abc", false},
      {LIBPLIX_BT_CODABAR, L"A123B", false},
      {LIBPLIX_BT_ITF, L"1234", false},
      {LIBPLIX_BT_ITF_14, L"0001234567890", false},
      {LIBPLIX_BT_GS1_128, L"[01]12345678901231", false},
      {LIBPLIX_BT_QR, L"hello", true},
      {LIBPLIX_BT_PDF417, L"hello", true},
      {LIBPLIX_BT_CODE_39_EXTENDED, L"abc", false},
  };
  for (const auto& c : kCases) {
    auto barcode = make(c.text, c.type);
    ASSERT_NE(barcode->image(), nullptr) << c.type;
    EXPECT_GT(barcode->image()->width(), 0u) << c.type;
    EXPECT_GT(barcode->image()->height(), 0u) << c.type;
    EXPECT_EQ(barcode->is2D(), c.twoD) << c.type;
    // Something is drawn: at least one dark dot in the middle row.
    const auto middle = row(*barcode->image(), static_cast<int>(barcode->image()->height() / 2));
    EXPECT_NE(std::count(middle.begin(), middle.end(), 1), 0) << c.type;
  }
  // Only values the enumeration can hold (0 to 15): casting any other
  // number to it is undefined, so callers check outside numbers first.
  for (int type : {int{LIBPLIX_BT_AZTEC}, 15}) {
    // Starts as "x" so that an empty string afterwards proves the exception's description was
    // copied over it.
    std::wstring description = L"x";
    EXPECT_EQ(failureOf(L"hello", type, &description), 11) << type;
    EXPECT_TRUE(description.empty()) << type;
  }
}

// Follows the three ways a fixed-length text can go: one digit short, full, or shorter still. For
// EAN and UPC the result must end in the check digit whether or not the caller gave it.
TEST(BarcodeTest, CheckDigitsAreCompletedOrVerified) {
  struct Case {
    int type;
    const wchar_t* text;
    const wchar_t* modified;
  };
  // Traced for "123" as EAN-13: nine zeros make twelve digits, then the weighted sum 3·3 + 2·1 +
  // 1·3 = 14 needs 6 to reach a multiple of ten, so the text ends in 6.
  const Case kCases[] = {
      {LIBPLIX_BT_EAN_13, L"590123412345", L"5901234123457"},
      {LIBPLIX_BT_EAN_13, L"5901234123457", L"5901234123457"},
      {LIBPLIX_BT_EAN_13, L"123", L"0000000001236"},  // nine zeros put in front
      {LIBPLIX_BT_EAN_8, L"1234567", L"12345670"},
      {LIBPLIX_BT_EAN_8, L"12345670", L"12345670"},
      {LIBPLIX_BT_UPC_A, L"03600029145", L"036000291452"},
      {LIBPLIX_BT_UPC_A, L"036000291452", L"036000291452"},
      {LIBPLIX_BT_UPC_E, L"0123456", L"01234565"},
      {LIBPLIX_BT_UPC_E, L"01234565", L"01234565"},
      // ITF-14 keeps the text as encoded: the check digit is zint's own.
      {LIBPLIX_BT_ITF_14, L"0001234567890", L"0001234567890"},
      {LIBPLIX_BT_ITF_14, L"00012345678905", L"0001234567890"},
      {LIBPLIX_BT_ITF_14, L"1234567890", L"0001234567890"},
  };
  for (const auto& c : kCases) EXPECT_EQ(make(c.text, c.type)->modifiedText(), c.modified) << c.text;

  // The padded EAN-8 is seven digits with zeros in front.
  EXPECT_EQ(make(L"123", LIBPLIX_BT_EAN_8)->modifiedText().substr(0, 7), L"0000123");
}

TEST(BarcodeTest, WrongCheckDigitsAndOverlongTextsAreRefusedWithoutText) {
  struct Case {
    int type;
    const wchar_t* text;
  };
  // The first five are texts that would be accepted, with the last digit raised by one. The other
  // five are one digit over the full length. Both groups give 157 with no description, though the
  // first is refused only after zint has encoded it.
  const Case kCases[] = {
      {LIBPLIX_BT_EAN_13, L"5901234123458"},
      {LIBPLIX_BT_EAN_8, L"12345671"},
      {LIBPLIX_BT_UPC_A, L"036000291453"},
      {LIBPLIX_BT_UPC_E, L"01234566"},
      {LIBPLIX_BT_ITF_14, L"00012345678906"},
      // Too long: refused before encoding, so no encoder message either.
      {LIBPLIX_BT_EAN_8, L"123456789"},
      {LIBPLIX_BT_EAN_13, L"59012341234571"},
      {LIBPLIX_BT_UPC_A, L"0360002914521"},
      {LIBPLIX_BT_UPC_E, L"012345651"},
      {LIBPLIX_BT_ITF_14, L"000123456789051"},
  };
  for (const auto& c : kCases) {
    std::wstring description = L"x";
    EXPECT_EQ(failureOf(c.text, c.type, &description), 157) << c.text;
    EXPECT_TRUE(description.empty()) << c.text;
  }
}

TEST(BarcodeTest, EncoderFailuresCarryItsMessage) {
  // Each text gets past the driver's own preparation and fails inside zint. "12a4567" is padded to
  // twelve characters with the letter still in it, the single "*" is too short to be stripped, and
  // "12AB" has letters where ITF takes digits.
  for (const auto& [type, text] : std::vector<std::pair<int, std::wstring>>{
           {LIBPLIX_BT_EAN_13, L"12a4567"}, {LIBPLIX_BT_CODE_39, L"*"}, {LIBPLIX_BT_ITF, L"12AB"}}) {
    std::wstring description;
    EXPECT_EQ(failureOf(text, type, &description), 157) << text;
    const std::wstring prefix = L"Не удалось сформировать штрихкод (";
    EXPECT_EQ(description.substr(0, prefix.size()), prefix) << text;
    // One character beyond the prefix is the closing bracket, so a greater size means that zint's
    // message between the brackets is not empty.
    EXPECT_GT(description.size(), prefix.size() + 1) << text;
    EXPECT_EQ(description.back(), L')') << text;
  }
}

TEST(BarcodeTest, Code39DropsGivenStartAndStopAsterisks) {
  struct Case {
    const wchar_t* text;
    const wchar_t* modified;
  };
  const Case kCases[] = {{L"*ABC*", L"ABC"}, {L"ABC*", L"ABC"}, {L"*ABC", L"ABC"}, {L"ABC", L"ABC"}};
  // The text alone would not show what was drawn, so the pixel rows are compared as well.
  for (const auto& c : kCases) EXPECT_EQ(make(c.text, LIBPLIX_BT_CODE_39)->modifiedText(), c.modified) << c.text;
  // Same symbol as without the asterisks.
  EXPECT_EQ(row(*make(L"*ABC*", LIBPLIX_BT_CODE_39)->image(), 10), row(*make(L"ABC", LIBPLIX_BT_CODE_39)->image(), 10));
  EXPECT_EQ(make(L"AbC", LIBPLIX_BT_CODE_128)->modifiedText(), L"AbC");
}

TEST(BarcodeTest, InvertSwapsDarkAndLight) {
  for (int type : {int{LIBPLIX_BT_QR}, int{LIBPLIX_BT_CODE_128}}) {
    auto plain = make(L"46120441", type);
    Options inverted;
    inverted.invert = true;
    auto negative = make(L"46120441", type, inverted);
    // Equal sizes are asserted first, because the loop reads the same row numbers from both
    // pictures.
    ASSERT_EQ(plain->image()->width(), negative->image()->width());
    ASSERT_EQ(plain->image()->height(), negative->image()->height());
    for (int y = 0; y < static_cast<int>(plain->image()->height()); ++y) {
      auto a = row(*plain->image(), y), b = row(*negative->image(), y);
      // Flips 0 and 1, so the inverted row must match the plain one at every pixel, background
      // included.
      for (auto& v : b) v ^= 1;
      ASSERT_EQ(a, b) << type << " row " << y;
    }
  }
  // A QR code starts with the dark corner of its finder pattern.
  EXPECT_EQ(make(L"x", LIBPLIX_BT_QR)->image()->pixel(0, 0), Pixel::black);
}

TEST(BarcodeTest, TwoDimensionalOptionsReachTheEncoder) {
  // QR: default level and automatic version, a fixed larger version, and the
  // marking code's bytes unchanged (Cyrillic included).
  auto automatic = make(L"hello", LIBPLIX_BT_QR);
  Options v5;
  v5.version = 5;
  auto fixed = make(L"hello", LIBPLIX_BT_QR, v5);
  EXPECT_EQ(automatic->image()->width(), automatic->image()->height());
  // Version 5 has 17 + 4·5 = 37 modules a side, while "hello" fits version 1 with 21, so the fixed
  // symbol must be wider.
  EXPECT_GT(fixed->image()->width(), automatic->image()->width());
  EXPECT_EQ(make(L"Привет", LIBPLIX_BT_QR)->modifiedText(), L"Привет");
  Options highest;
  highest.correction = 4;  // level H needs more modules than the default
  // Equality is allowed because a stronger level widens the symbol only when the data no longer
  // fit the smaller version.
  EXPECT_GE(make(L"0104601234567890215abcdef", LIBPLIX_BT_QR, highest)->image()->width(),
            make(L"0104601234567890215abcdef", LIBPLIX_BT_QR)->image()->width());

  // PDF417: more data columns make a wider symbol; a level is accepted.
  Options narrow, wide, level;
  narrow.columns = 2;
  wide.columns = 6;
  // Reaches zint as level 2, since the driver's scale starts one higher.
  level.correction = 3;
  const std::wstring text = L"The quick brown fox jumps over the lazy dog";
  EXPECT_GT(make(text, LIBPLIX_BT_PDF417, wide)->image()->width(),
            make(text, LIBPLIX_BT_PDF417, narrow)->image()->width());
  EXPECT_NE(make(text, LIBPLIX_BT_PDF417, level)->image(), nullptr);
}

TEST(BarcodeTest, PrintTextFlagAddsTheReadableLine) {
  Options hidden;
  hidden.printText = false;
  // The digits and the bar height are the same on both sides, so the extra rows can only come from
  // the printed line.
  EXPECT_GT(make(L"590123412345", LIBPLIX_BT_EAN_13)->image()->height(),
            make(L"590123412345", LIBPLIX_BT_EAN_13, hidden)->image()->height());
}

}  // namespace
}  // namespace Plix10::Utils::Graphic
