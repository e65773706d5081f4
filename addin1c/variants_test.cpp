/*
 * Pins down how host values become C++ values and back, and how numbers are read from and written
 * as text. Small builders fill variants by hand, so a getter can be shown codes and contents that
 * the setters do not produce. Refusals go through criticalText, which turns a thrown
 * CriticalErrorException into its description, so one string comparison checks both the throw and
 * its wording. The last two tests call the number conversions directly, without a variant.
 */
#include "addin1c/variants.h"

#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <set>

#include <gtest/gtest.h>

#include "addin1c/errors.h"
#include "addin1c/numbers_as_text.h"

namespace Quen::Component1C::Utils {
namespace {

using Errors::CriticalErrorException;

// The variant borrows the text without copying it, so the text must outlive the variant. Length
// counts bytes; zero leaves the end to the terminator.
tVariant narrow(const char* text, uint32_t length) {
  tVariant v{};
  v.vt = VTYPE_PSTR;
  v.pstrVal = const_cast<char*>(text);
  v.strLen = length;
  return v;
}

// Takes char16_t because the host's wide characters have 16 bits, while wchar_t is wider on some
// platforms. The text is borrowed here too.
tVariant wide(const char16_t* text, uint32_t length = 0) {
  tVariant v{};
  v.vt = VTYPE_PWSTR;
  v.pwstrVal = reinterpret_cast<WCHAR_T*>(const_cast<char16_t*>(text));
  v.wstrLen = length;
  return v;
}

tVariant ofType(TYPEVAR type) {
  tVariant v{};
  v.vt = type;
  return v;
}

// The marker returned when nothing is thrown differs from the expected refusal texts, so a getter
// that wrongly accepts a value fails the comparison. Exceptions of other types pass through and
// fail the test.
std::wstring criticalText(const std::function<void()>& action) {
  try {
    action();
  } catch (const CriticalErrorException& e) {
    return e.description();
  }
  return L"(no exception)";
}

TEST(VariantGettersTest, Strings) {
  tVariant v = narrow("abc\0def", 0);
  EXPECT_EQ(getString(&v), L"abc");  // up to the zero byte
  v = narrow("abcdef", 2);
  EXPECT_EQ(getString(&v), L"ab");
  v = narrow(nullptr, 0);
  EXPECT_EQ(getString(&v), L"");
  // Two bytes encode one Cyrillic letter, so the length given is 2 while the result has one
  // character.
  v = narrow("\xD0\x9F", 2);
  EXPECT_EQ(getString(&v), L"П");
  v = narrow("ok\xFFtail", 0);
  EXPECT_EQ(getString(&v), L"ok");  // invalid UTF-8 ends the text, quietly
  v = wide(u"Да", 0);
  EXPECT_EQ(getString(&v), L"Да");
  v = wide(u"Дата", 2);
  EXPECT_EQ(getString(&v), L"Да");
  // A null pointer wins over a non-zero length: the three characters claimed are not read.
  v = wide(nullptr, 3);
  EXPECT_EQ(getString(&v), L"");
  v = setInt(5);
  EXPECT_EQ(criticalText([&] { getString(&v); }), L"Неподдерживаемый тип (3)");
}

TEST(VariantGettersTest, IntegersAndDoubles) {
  tVariant v = ofType(VTYPE_I2);
  v.int16Value = -300;
  EXPECT_EQ(getInt(&v), -300);
  v = ofType(VTYPE_I1);
  v.int8Value = -5;
  EXPECT_EQ(getInt(&v), -5);
  v = ofType(VTYPE_UI1);
  v.uint8Value = 250;
  EXPECT_EQ(getInt(&v), 250);
  v = ofType(VTYPE_INT);
  v.int32Value = 77;
  EXPECT_EQ(getInt(&v), 77);
  v = setInt64((1LL << 33) + 5);
  EXPECT_EQ(getInt(&v), 5);  // the low 32 bits
  // The double keeps the whole 8589934597, which is far below 2^53, where doubles stop holding
  // every integer exactly.
  EXPECT_EQ(getDouble(&v), static_cast<double>((1LL << 33) + 5));
  // Conversion drops the fraction towards zero: -2.7 gives -2, where rounding down would give -3.
  v = setDouble(-2.7);
  EXPECT_EQ(getInt(&v), -2);
  v = ofType(VTYPE_R4);
  v.floatValue = 3.9f;
  EXPECT_EQ(getInt(&v), 3);
  EXPECT_FLOAT_EQ(static_cast<float>(getDouble(&v)), 3.9f);

  // Text is read like a stream: leading blanks are skipped and reading stops at the first
  // character that cannot continue the number. The decimal separator is a point, so "1,5" gives 1.
  v = wide(u" 42abc");
  EXPECT_EQ(getInt(&v), 42);
  v = narrow("1,5", 0);
  EXPECT_EQ(getDouble(&v), 1.0);
  v = narrow("1e3", 0);
  EXPECT_EQ(getDouble(&v), 1000.0);
  v = narrow("-17 pcs", 0);
  EXPECT_EQ(getInt(&v), -17);
}

TEST(VariantGettersTest, RefusedValues) {
  struct Case {
    tVariant value;
    std::wstring want;
  };
  // 3e9 is above the int maximum of 2147483647. A double out of range is refused, unlike a 64-bit
  // integer, which is cut to its low 32 bits.
  tVariant r8Large = setDouble(3e9);
  tVariant r8NaN = setDouble(std::nan(""));
  tVariant r8Inf = setDouble(-std::numeric_limits<double>::infinity());
  const std::wstring notNumber = L"Не удалось параметр в число";
  const Case kIntCases[] = {
      {wide(u"abc"), notNumber},
      {wide(u""), notNumber},
      {wide(u"2147483648"), notNumber},
      {narrow("x1", 0), notNumber},
      {r8Large, notNumber},
      {r8NaN, notNumber},
      {r8Inf, notNumber},
      {setBool(true), L"Неподдерживаемый тип (11)"},
      {ofType(VTYPE_UI4), L"Неподдерживаемый тип (16)"},
      {ofType(VTYPE_UI2), L"Неподдерживаемый тип (15)"},
      {ofType(VTYPE_UI8), L"Неподдерживаемый тип (18)"},
      {ofType(VTYPE_UINT), L"Неподдерживаемый тип (20)"},
      {ofType(VTYPE_EMPTY), L"Неподдерживаемый тип (0)"},
      {ofType(23), L"Неподдерживаемый тип (23)"},
  };
  for (const auto& c : kIntCases) {
    // The getters take a non-const pointer, so the constant table entry is copied first.
    tVariant v = c.value;
    EXPECT_EQ(criticalText([&] { getInt(&v); }), c.want) << v.vt;
  }
  tVariant text = wide(u"abc");
  EXPECT_EQ(criticalText([&] { getDouble(&text); }), notNumber);
  tVariant b = setBool(true);
  EXPECT_EQ(criticalText([&] { getDouble(&b); }), L"Неподдерживаемый тип (11)");
  tVariant i = setInt(1);
  EXPECT_EQ(criticalText([&] { getBool(&i); }), L"Неподдерживаемый тип (3)");
  EXPECT_EQ(criticalText([&] { getPtr(&i); }), L"Неподдерживаемый тип (3)");
}

// Each getter takes exactly its listed codes; every other code is refused
// with the unsupported-type text, whatever the value member holds.
TEST(VariantGettersTest, AcceptedTypeCodes) {
  // Both text codes count as numeric, since text is parsed; bool and the unsigned codes wider than
  // one byte do not.
  const std::set<int> numeric = {VTYPE_I2, VTYPE_I4,  VTYPE_R4, VTYPE_R8,  VTYPE_PSTR,
                                 VTYPE_I1, VTYPE_UI1, VTYPE_I8, VTYPE_INT, VTYPE_PWSTR};
  struct Getter {
    const char* name;
    std::function<void(tVariant*)> call;
    std::set<int> accepted;
  };
  const Getter kGetters[] = {
      {"getString", [](tVariant* v) { getString(v); }, {VTYPE_PSTR, VTYPE_PWSTR}},
      {"getInt", [](tVariant* v) { getInt(v); }, numeric},
      {"getDouble", [](tVariant* v) { getDouble(v); }, numeric},
      {"getBool", [](tVariant* v) { getBool(v); }, {VTYPE_BOOL}},
      {"getPtr", [](tVariant* v) { getPtr(v); }, {sizeof(void*) == 8 ? VTYPE_UI8 : VTYPE_UI4}},
  };
  for (const auto& g : kGetters) {
    for (int code = 0; code <= 30; ++code) {
      tVariant v = ofType(static_cast<TYPEVAR>(code));
      // The two bytes '7' and zero also form one 16-bit '7' on a little-endian machine, and the
      // length of one keeps either reading inside the array.
      const char digits[] = "7";
      v.pstrVal = const_cast<char*>(digits);  // also read as the wide pointer: a text holding "7"
      v.strLen = 1;
      // The value members share storage, so a pointer's bits read as a floating-point number could
      // be NaN or out of range, and getInt would refuse an accepted code. Writing 7 over them
      // rules that out.
      if (code == VTYPE_R4) v.floatValue = 7;
      if (code == VTYPE_R8) v.doubleValue = 7;
      std::wstring text = criticalText([&] { g.call(&v); });
      if (g.accepted.count(code))
        EXPECT_EQ(text, L"(no exception)") << g.name << " " << code;
      else
        EXPECT_EQ(text, L"Неподдерживаемый тип (" + std::to_wstring(code) + L")") << g.name << " " << code;
    }
  }
}

TEST(VariantSettersTest, TypesAndRoundTrips) {
  EXPECT_EQ(setInt(1).vt, VTYPE_I4);
  EXPECT_EQ(setInt64(1).vt, VTYPE_I8);
  EXPECT_EQ(setDouble(1).vt, VTYPE_R8);
  EXPECT_EQ(setBool(true).vt, VTYPE_BOOL);
  int target = 0;
  tVariant p = setPtr(&target);
  EXPECT_EQ(p.vt, sizeof(void*) == 8 ? VTYPE_UI8 : VTYPE_UI4);
  EXPECT_EQ(getPtr(&p), &target);
  tVariant b = setBool(true);
  EXPECT_TRUE(getBool(&b));
  // The getter must test for non-zero; comparing with the value setBool stores would fail here.
  b.uint8Value = 0xF0;  // a host's non-zero byte
  EXPECT_TRUE(getBool(&b));

  // Empty text needs no allocation, so a null memory manager is enough and the variant carries a
  // null pointer.
  tVariant empty = setString(nullptr, L"");
  EXPECT_EQ(empty.vt, VTYPE_PWSTR);
  EXPECT_EQ(empty.pwstrVal, nullptr);
  EXPECT_EQ(empty.wstrLen, 0u);
  // Without a memory manager the text lands on the C heap and belongs to the caller, hence the
  // free below. The length leaves out the terminator.
  tVariant s = setString(nullptr, L"Чек");
  EXPECT_EQ(s.wstrLen, 3u);
  EXPECT_EQ(getString(&s), L"Чек");
  std::free(s.pwstrVal);
}

TEST(NumbersAsTextTest, ReadingFollowsStreamRules) {
  struct Case {
    const char* in;
    int want;
    bool ok;
  };
  // Only decimal is read, so "0x1A" stops at the x with a valid 0. One past the int maximum gives
  // 0 and a false flag, not a clamped value.
  const Case kCases[] = {{" +17 word", 17, true},  {"0x1A", 0, true},
                         {"", 0, false},           {"-0", 0, true},
                         {"abc", 0, false},        {"2147483647", 2147483647, true},
                         {"2147483648", 0, false}, {"-2147483648", -2147483647 - 1, true}};
  for (const auto& c : kCases) {
    // Starts as the opposite of the expected flag, so a conversion that leaves it unwritten fails.
    bool ok = !c.ok;
    EXPECT_EQ(toInteger<int>(c.in, &ok), c.want) << c.in;
    EXPECT_EQ(ok, c.ok) << c.in;
  }
  bool ok = false;
  EXPECT_EQ(toIntegerW<int>(L"\t12,5", &ok), 12);
  EXPECT_TRUE(ok);
  EXPECT_EQ(toInteger<int>("x", nullptr), 0);  // a null flag is not written
}

TEST(NumbersAsTextTest, WritingFollowsStreamRules) {
  // Doubles keep six significant digits, as a stream does by default: 1234567 becomes 1.23457e+06.
  EXPECT_EQ(fromIntegerW<double>(1234567.0), L"1.23457e+06");
  EXPECT_EQ(fromIntegerW<double>(0.1), L"0.1");
  EXPECT_EQ(fromIntegerW<double>(100.0), L"100");
  EXPECT_EQ(fromIntegerW<double>(0.00001), L"1e-05");
  // The char types must come out as numbers; a plain stream would write them as characters.
  EXPECT_EQ(fromIntegerW<signed char>(-5), L"-5");
  EXPECT_EQ(fromIntegerW<signed char>(-128), L"-128");
  EXPECT_EQ(fromIntegerW<unsigned char>(255), L"255");
  EXPECT_EQ(fromIntegerW<short>(-32768), L"-32768");
  EXPECT_EQ(fromIntegerW<unsigned short>(65535), L"65535");
  EXPECT_EQ(fromIntegerW<unsigned int>(4294967295u), L"4294967295");
  // The minimum has no positive counterpart, so a conversion that negates first would overflow
  // here.
  EXPECT_EQ(fromIntegerW<long long>(std::numeric_limits<long long>::min()), L"-9223372036854775808");
  EXPECT_EQ(fromIntegerW<unsigned long long>(18446744073709551615ull), L"18446744073709551615");
  EXPECT_EQ(fromIntegerW<int>(1000000), L"1000000");  // no grouping
  EXPECT_EQ(fromInteger<int>(-42), "-42");
}

}  // namespace
}  // namespace Quen::Component1C::Utils
