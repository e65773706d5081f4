/*
 * Pins down how each scalar, text and JSON parameter value reads as every other kind, and which
 * bytes it gives. A conversion table builds each value through a small factory and compares all
 * its readings. Further tests cover the six-decimal text of doubles, copies, money rounding, text
 * encodings, the caller's buffer and the byte form of numbers. Expected bytes are written as
 * spaced hexadecimal text, so a failure shows the bytes themselves.
 */
#include "driver/params/property.h"

#include <cmath>
#include <functional>
#include <limits>
#include <locale>
#include <memory>
#include <sstream>

#include <gtest/gtest.h>

#include "driver/params/property_test_util.h"

namespace Plix10::Utils {
namespace {

using TestUtil::hex;

using Make = std::function<Property*()>;

// One row of the conversion matrix: every reading of one value.
struct ConversionRow {
  const char* what;
  // Returns a new object through a raw pointer, as copy() does; whoever calls it must take
  // ownership.
  Make make;
  uint32_t asInteger;
  time_t asTime_t;
  double asDouble;
  bool asBool;
  // A borrowed pointer: the text must live as long as the row. Literals do, and deepText() returns
  // a static string for the same reason.
  const wchar_t* asString;
  const wchar_t* printableText;
  // Uppercase hexadecimal pairs with spaces between; an empty text means the value has no bytes at
  // all, which differs from "00", one zero byte.
  const char* bytes;
  const char* number;  // asNumber().toString()
};

// Built once and kept for the whole run, because the conversion row stores its c_str() and a
// temporary string would leave that pointer dangling.
const std::wstring& deepText() {
  static const std::wstring text(100000, L'[');
  return text;
}

TEST(PropertyTest, ScalarAndTextKindsConvertToEveryKind) {
  // Fractions give a byte of decimal places, then the scaled value: 73.15 is 02 and 7315 = 0x1C93,
  // low byte first, so 02 93 1C. A string reads as false only when it is a numeric zero, so the
  // empty text, "false" and "12abc" are all true. Negative strings part ways: -3.5 gives integer 0
  // but time -4, rounded down. "1E+3" is 1000 as a double yet 0 as an integer. A date of -1 wraps
  // to 4294967295 as an integer, while its byte form is a single 00.
  const ConversionRow kRows[] = {
      {"integer max", [] { return new IntegerProperty(1, 4294967295u); }, 4294967295u, 4294967295, 4294967295.0, true,
       L"4294967295", L"4294967295", "FF FF FF FF", "4294967295"},
      {"integer 0", [] { return new IntegerProperty(1, 0); }, 0, 0, 0.0, false, L"0", L"0", "00", "0"},
      {"integer 256", [] { return new IntegerProperty(1, 256); }, 256, 256, 256.0, true, L"256", L"256", "00 01",
       "256"},
      {"double 73.15", [] { return new DoubleProperty(1, 73.15); }, 73, 73, 73.15, true, L"73.15", L"73.15", "02 93 1C",
       "73.15"},
      {"double 73.1", [] { return new DoubleProperty(1, 73.1); }, 73, 73, 73.1, true, L"73.1", L"73.1", "01 DB 02",
       "73.1"},
      {"double 100", [] { return new DoubleProperty(1, 100.0); }, 100, 100, 100.0, true, L"100", L"100", "64", "100"},
      {"double 3.99", [] { return new DoubleProperty(1, 3.99); }, 3, 3, 3.99, true, L"3.99", L"3.99", "02 8F 01",
       "3.99"},
      {"double 2^31", [] { return new DoubleProperty(1, 2147483648.0); }, 2147483648u, 2147483648, 2147483648.0, true,
       L"2147483648", L"2147483648", "00 00 00 80", "2147483648"},
      {"double 0.1+0.2", [] { return new DoubleProperty(1, 0.1 + 0.2); }, 0, 0, 0.1 + 0.2, true, L"0.3", L"0.3",
       "01 03", "0.3"},
      {"double 4e-7", [] { return new DoubleProperty(1, 0.0000004); }, 0, 0, 0.0000004, false, L"0", L"0", "00", "0"},
      {"double -1e-7", [] { return new DoubleProperty(1, -1e-7); }, 0, 0, -1e-7, false, L"-0", L"-0", "00", "-0"},
      {"bool true", [] { return new BoolProperty(1, true); }, 1, 1, 1.0, true, L"1", L"true", "01", "1"},
      {"bool false", [] { return new BoolProperty(1, false); }, 0, 0, 0.0, false, L"0", L"false", "00", "0"},
      {"date-time 0", [] { return new DateTimeProperty(1, 0); }, 0, 0, 0.0, false, L"1970.01.01 00:00:00",
       L"1970.01.01 00:00:00", "00", "NaN"},
      {"date-time", [] { return new DateTimeProperty(1, 1706702709); }, 1706702709u, 1706702709, 1706702709.0, true,
       L"2024.01.31 12:05:09", L"2024.01.31 12:05:09", "75 37 BA 65", "NaN"},
      {"date-time -1", [] { return new DateTimeProperty(1, -1); }, 4294967295u, -1, -1.0, true, L"1969.12.31 23:59:59",
       L"1969.12.31 23:59:59", "00", "NaN"},
      {"string 12abc", [] { return new StringProperty(1, L"12abc"); }, 0, 0, 0.0, true, L"12abc", L"\"12abc\"", "",
       "NaN"},
      {"string empty", [] { return new StringProperty(1, L""); }, 0, 0, 0.0, true, L"", L"\"\"", "", "NaN"},
      {"string 73,15", [] { return new StringProperty(1, L"73,15"); }, 0, 0, 0.0, true, L"73,15", L"\"73,15\"", "",
       "NaN"},
      {"string -1", [] { return new StringProperty(1, L"-1"); }, 0, -1, -1.0, true, L"-1", L"\"-1\"", "", "-1"},
      {"string 1.5", [] { return new StringProperty(1, L"1.5"); }, 1, 1, 1.5, true, L"1.5", L"\"1.5\"", "", "1.5"},
      {"string 3.9", [] { return new StringProperty(1, L"3.9"); }, 3, 3, 3.9, true, L"3.9", L"\"3.9\"", "", "3.9"},
      {"string -3.5", [] { return new StringProperty(1, L"-3.5"); }, 0, -4, -3.5, true, L"-3.5", L"\"-3.5\"", "",
       "-3.5"},
      {"string 1E+3", [] { return new StringProperty(1, L"1E+3"); }, 0, 0, 1000.0, true, L"1E+3", L"\"1E+3\"", "",
       "1E+3"},
      {"string 4294967296", [] { return new StringProperty(1, L"4294967296"); }, 0, 0, 4294967296.0, true,
       L"4294967296", L"\"4294967296\"", "", "4294967296"},
      {"string -0", [] { return new StringProperty(1, L"-0"); }, 0, 0, 0.0, false, L"-0", L"\"-0\"", "", "-0"},
      {"string 0.00", [] { return new StringProperty(1, L"0.00"); }, 0, 0, 0.0, false, L"0.00", L"\"0.00\"", "", "0"},
      {"string false", [] { return new StringProperty(1, L"false"); }, 0, 0, 0.0, true, L"false", L"\"false\"", "",
       "NaN"},
      {"string hex", [] { return new StringProperty(1, L"01 A2 ff"); }, 0, 0, 0.0, true, L"01 A2 ff", L"\"01 A2 ff\"",
       "01 A2 FF", "NaN"},
      {"string 0A 0b", [] { return new StringProperty(1, L" 0A  0b "); }, 0, 0, 0.0, true, L" 0A  0b ", L"\" 0A  0b \"",
       "0A 0B", "NaN"},
      {"string 0A0B", [] { return new StringProperty(1, L"0A0B"); }, 0, 0, 0.0, true, L"0A0B", L"\"0A0B\"", "", "NaN"},
      {"string quote", [] { return new StringProperty(1, L"a\"b"); }, 0, 0, 0.0, true, L"a\"b", L"\"a\"b\"", "", "NaN"},
      {"json empty", [] { return new JsonProperty(1, L""); }, 0, 0, 0.0, true, L"", L"", "", "NaN"},
      {"json object", [] { return new JsonProperty(1, L"{\"a\":1}"); }, 0, 0, 0.0, true, L"{\"a\":1}",
       L"{\n   \"a\" : 1\n}\n", "", "NaN"},
      {"json not json", [] { return new JsonProperty(1, L"not json"); }, 0, 0, 0.0, true, L"not json", L"", "", "NaN"},
      // What the reader built before the text broke off is shown.
      {"json cut short", [] { return new JsonProperty(1, L"{\"a\":1,"); }, 0, 0, 0.0, true, L"{\"a\":1,",
       L"{\n   \"a\" : 1\n}\n", "", "NaN"},
      {"json number", [] { return new JsonProperty(1, L"12"); }, 12, 12, 12.0, true, L"12", L"12\n", "12", "12"},
      // Deeper than the JSON library reads without throwing: shown as nothing.
      {"json nested too deep", [] { return new JsonProperty(1, deepText()); }, 0, 0, 0.0, true, deepText().c_str(), L"",
       "", "NaN"},
  };
  for (const ConversionRow& row : kRows) {
    // The assertions below carry no label of their own; the trace adds the row's name to each
    // failure.
    SCOPED_TRACE(row.what);
    // Takes over the object made by the factory, so it is deleted through the virtual destructor
    // at the end of each pass.
    std::unique_ptr<Property> p(row.make());
    EXPECT_EQ(p->asInteger(), row.asInteger);
    EXPECT_EQ(p->asTime_t(), row.asTime_t);
    // Allows a difference of a few units in the last place, where the other readings must match
    // exactly.
    EXPECT_DOUBLE_EQ(p->asDouble(), row.asDouble);
    EXPECT_EQ(p->asBool(), row.asBool);
    EXPECT_EQ(p->asString(), row.asString);
    EXPECT_EQ(p->printableText(), row.printableText);
    EXPECT_EQ(hex(p->asArray()), row.bytes);
    // Comparing the text rather than the value keeps apart what is numerically equal, such as -0
    // and 0 or 1E+3 and 1000, and lets NaN be compared at all.
    EXPECT_EQ(p->asNumber().toString(), row.number);
    EXPECT_EQ(p->subType(), 0);
  }
}

// The six-decimal text is written without a stream: the same characters as
// a classic-locale stream gives, over the whole range of doubles.
TEST(PropertyTest, DoubleTextIsTheClassicStreamsText) {
  // The reference result: six fixed decimals from a stream, read into a Number, then written by
  // the decimal library.
  const auto viaStream = [](double value) {
    std::ostringstream fixed;
    // Keeps the decimal point a dot and the digits ungrouped, whatever global locale the process
    // has set.
    fixed.imbue(std::locale::classic());
    fixed << std::fixed << value;
    const Number rounded = Number::fromString(fixed.str());
    // Trailing zeros go only when the exponent is not positive, so 0.500000 becomes 0.5. A number
    // rounded to a positive exponent keeps its zeros, as in 1.000000000000000E+16; normalizing it
    // would shorten that to 1E+16.
    decNumber digits = rounded.exponent() <= 0 ? rounded.normalize().value() : rounded.value();
    // decNumberToString needs room for the number's digits plus 14 characters for sign, point,
    // exponent and terminator.
    char text[DECNUMDIGITS + 14];
    decNumberToString(&digits, text);
    return Utils::Encodings::utf8_to_wstr(text);
  };
  // The values sit where formatting tends to differ: signed zero, numbers near half of the sixth
  // decimal, a carry through a run of nines, the largest and smallest magnitudes, infinities and
  // NaN. The literal 9007199254740993 is 2^53 + 1, which a double cannot hold, so both sides
  // receive 9007199254740992.
  const double kValues[] = {0.0,
                            -0.0,
                            0.5,
                            0.0000005,
                            0.0000015,
                            -2.675,
                            1234.5678,
                            999999.9999995,
                            9007199254740993.0,
                            1e21,
                            -1e300,
                            std::numeric_limits<double>::max(),
                            std::numeric_limits<double>::denorm_min(),
                            std::numeric_limits<double>::infinity(),
                            -std::numeric_limits<double>::infinity(),
                            std::numeric_limits<double>::quiet_NaN()};
  // Both sides are texts, so the NaN row can match although NaN never equals itself.
  for (double value : kValues) EXPECT_EQ(DoubleProperty(1, value).asString(), viaStream(value)) << value;
}

TEST(PropertyTest, DoubleTextKeepsSixteenSignificantDigits) {
  struct Case {
    double value;
    const wchar_t* text;
  };
  // The first value has 11 digits before the point, and six decimals would make 17, so one is
  // rounded away and five decimals stay.
  const Case kCases[] = {
      {12345678901.1234567, L"12345678901.12346"},  // rounded to 16 digits
      {1e16, L"1.000000000000000E+16"},             // from 10^16 up, the exponent form
      {-73.15, L"-73.15"},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(DoubleProperty(1, c.value).asString(), c.text) << c.value;
    EXPECT_EQ(DoubleProperty(1, c.value).printableText(), c.text) << c.value;
  }
}

TEST(PropertyTest, TypeCodesFlagsAndCopies) {
  struct Case {
    Make make;
    int type;
  };
  // Both flags are the opposite of the constructor defaults, so a copy() that forgot to pass them
  // on would fail. JSON shares code 3 with plain strings, and code 4 belongs to the array kind,
  // which has no row here.
  const Case kCases[] = {{[] { return new IntegerProperty(65536, 5, false, true); }, 0},
                         {[] { return new DoubleProperty(65536, 1.5, false, true); }, 1},
                         {[] { return new BoolProperty(65536, true, false, true); }, 2},
                         {[] { return new StringProperty(65536, L"x", false, true); }, 3},
                         {[] { return new JsonProperty(65536, L"[1]", false, true); }, 3},
                         {[] { return new DateTimeProperty(65536, 7, false, true); }, 5}};
  for (const Case& c : kCases) {
    std::unique_ptr<Property> p(c.make());
    // The copy is a separate object with its own owner; both are deleted at the end of the pass.
    std::unique_ptr<Property> copy(p->copy());
    EXPECT_EQ(p->type(), c.type);
    EXPECT_EQ(copy->type(), c.type);
    EXPECT_EQ(copy->id(), 65536);
    EXPECT_FALSE(copy->isPrintable());
    EXPECT_TRUE(copy->isUser());
    EXPECT_EQ(copy->asString(), p->asString());
  }
  // A JSON value's copy is a plain string: quoted in the log.
  JsonProperty json(1, L"[1]");
  std::unique_ptr<Property> copy(json.copy());
  EXPECT_EQ(copy->printableText(), L"\"[1]\"");
  // The type code is 3 for both classes, so only the dynamic type tells them apart. The log text
  // depends on it too: propertyLogValue uses the same kind of cast to choose between quoted and
  // re-indented text.
  EXPECT_EQ(dynamic_cast<JsonProperty*>(copy.get()), nullptr);
}

TEST(PropertyTest, JsonFromValueIsCompactAndNullIsEmpty) {
  Json::Value object(Json::objectValue);
  object["k"] = "Чек";
  EXPECT_EQ(JsonProperty(1, object).asString(), L"{\"k\":\"Чек\"}");
  // A null value must not turn into the four-letter text "null".
  EXPECT_EQ(JsonProperty(1, Json::Value()).asString(), L"");
}

TEST(PropertyTest, MoneyRoundsHalfUp) {
  // The rounding works on decimal digits, so 1.005 is an exact half and goes up to 1.01; the
  // nearest binary double lies slightly below the half.
  EXPECT_EQ(StringProperty(1, L"1.005").asMoney().toString(), "1.01");
  // Rounding to two places does not pad: the result is 1.5, not 1.50.
  EXPECT_EQ(StringProperty(1, L"1.5").asMoney().toString(), "1.5");
  // A negative amount that rounds away to nothing loses its sign as well.
  EXPECT_EQ(DoubleProperty(1, -0.001).asMoney().toString(), "0");
  EXPECT_TRUE(StringProperty(1, L"abc").asMoney().isNull());
}

TEST(PropertyTest, TextInAnEncoding) {
  StringProperty text(1, L"abc");
  // The letters themselves are encoded here, whereas plain asArray() would try to read the same
  // text as hexadecimal pairs.
  EXPECT_EQ(hex(text.asArrayWithEncoding(Encodings::Utf8)), "61 62 63");
  EXPECT_EQ(hex(StringProperty(1, L"Ж").asArrayWithEncoding(Encodings::Cp866)), "86");
  EXPECT_EQ(hex(StringProperty(1, L"Ж").asArrayWithEncoding(Encodings::Cp1251)), "C6");
  // The number 9 names none of the encodings, and the result is an empty buffer, not an exception.
  EXPECT_EQ(hex(StringProperty(1, L"Ж").asArrayWithEncoding(static_cast<Encodings::Encoding>(9))), "");
  // Other kinds ignore the encoding.
  EXPECT_EQ(hex(IntegerProperty(1, 256).asArrayWithEncoding(Encodings::Cp866)), "00 01");
}

TEST(PropertyTest, BufferContract) {
  StringProperty five(1, L"01 02 03 04 05");
  // The 0xEE filler differs from the expected bytes, so a position that was never written would
  // show.
  uint8_t small[2] = {0xEE, 0xEE};
  // The return value is the full length, 5, although only two bytes fit; a result above the given
  // size tells the caller that the form was cut.
  EXPECT_EQ(five.asArray(small, 2), 5);
  EXPECT_EQ(small[0], 0x01);
  EXPECT_EQ(small[1], 0x02);
  // A null buffer with size 0 is the way to ask for the length before allocating.
  EXPECT_EQ(five.asArray(nullptr, 0), 5);
  // A negative size still returns the full length.
  EXPECT_EQ(five.asArray(small, -1), 5);

  std::wstring big;
  // Puts a space before every pair but the first and alternates 01 with AB, which makes 300 pairs,
  // or 899 characters.
  for (int i = 0; i < 300; ++i) big += (i ? L" " : L"") + std::wstring(i % 2 ? L"AB" : L"01");
  // The overload without a buffer must return the whole form, however long the text is.
  EXPECT_EQ(StringProperty(1, big).asArray().size(), 300u);
}

TEST(PropertyTest, NumberToArrayIsByteExact) {
  struct Case {
    const char* number;
    bool forceFraction;
    const char* bytes;
  };
  // Trailing zeros do not count as places: 10.10 is one place and 101 = 0x65, so 01 65. Forcing
  // the fraction on a whole number puts a zero places byte in front, so 100 becomes 00 64, but a
  // forced 0 is just 00 because its value part drops out entirely. The value 123456789012 is
  // 0x1CBE991A14, and 1234567890.12 has the same five bytes after a leading 02.
  const Case kCases[] = {
      {"1", false, "01"},
      {"256", false, "00 01"},
      {"0", false, "00"},
      {"73.15", false, "02 93 1C"},
      {"73.150", false, "02 93 1C"},
      {"1.5", true, "01 0F"},
      {"100", true, "00 64"},
      {"0", true, "00"},
      {"10.10", false, "01 65"},
      {"10", true, "00 0A"},
      {"0.001", false, "03 01"},
      {"4294967296", false, "00 00 00 00 01"},
      // Sums of more than ten digits stay exact.
      {"123456789012", false, "14 1A 99 BE 1C"},
      {"1234567890.12", false, "02 14 1A 99 BE 1C"},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(hex(Property::numberToArray(Number::fromString(c.number), c.forceFraction)), c.bytes)
        << c.number << (c.forceFraction ? " forced" : "");
  }
  // The largest 64-bit value has 20 digits, more than the sixteen kept in the text of a double,
  // and must still fill all eight bytes exactly.
  EXPECT_EQ(hex(Property::numberToArray(Number(static_cast<uint64_t>(18446744073709551615ull)), false)),
            "FF FF FF FF FF FF FF FF");
}

}  // namespace
}  // namespace Plix10::Utils
