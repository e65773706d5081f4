/*
 * Checks a printf-style formatter for wide text by comparing what it stores and returns with
 * expected texts, many of which differ from what standard C would print. Most tests build a table
 * whose rows call the variadic wrapper F and hand it to check(). The later ones watch the edge of
 * the buffer: they fill it with a marker and look at the raw result, which is the text's length,
 * the buffer size when the last character gave way to the terminator, or -1. The closing part
 * compares the form that returns a string of its own with the buffer form.
 */
#include "driver/utils/wide_format.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Formats into a roomy buffer; the result must say the whole text fitted.
std::wstring F(const wchar_t* format, ...) {
  wchar_t buffer[512];
  va_list args;
  va_start(args, format);
  int32_t result = vkd10_vsnwprintf(buffer, 512, format, args);
  va_end(args);
  EXPECT_GE(result, 0) << "format: " << std::wstring(format).size();
  EXPECT_LT(result, 512);
  // The EXPECT lines above record a failure but do not leave the function, so this return keeps a
  // result of -1 or 512 from being used as an index and a length below. The placeholder equals no
  // expected text, so the row fails too.
  if (result < 0 || result >= 512) return L"<cut>";
  EXPECT_EQ(buffer[result], L'\0');
  return std::wstring(buffer, static_cast<size_t>(result));
}

// `got` is filled while the table is being built, so every F call of a table has run before
// check() looks at the first row. A failure inside F therefore appears without the row's `what`.
struct Case {
  std::wstring got;
  std::wstring want;
  const char* what;
};

void check(const std::vector<Case>& cases) {
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
}

// Sign, zeros and spaces are put together in a fixed order: "%6.3d" of -7 first becomes 007, then
// -007, then gets two spaces to reach 6. Several rows pin results that standard C does not give:
// zero with precision 0 still prints "0", the zero flag beats the left flag, and a negative width
// from the list means no padding instead of left alignment.
TEST(WideFormatTest, SignedAndUnsignedIntegers) {
  check({
      {F(L"%d", -5), L"-5", "%d -5"},
      {F(L"%i", 123), L"123", "%i"},
      {F(L"%+d", 5), L"+5", "%+d"},
      {F(L"% d", 5), L" 5", "% d"},
      {F(L"%+ d", 5), L"+5", "plus wins over space"},
      {F(L"%+u", 5u), L"5", "unsigned has no sign"},
      {F(L"%5d", 42), L"   42", "%5d"},
      {F(L"%-5d|", 42), L"42   |", "%-5d"},
      {F(L"%05d", -42), L"-0042", "%05d"},
      {F(L"%-05d", 42), L"00042", "zero flag wins over left flag"},
      {F(L"%02d", 7), L"07", "%02d"},
      {F(L"%04d", 2024), L"2024", "%04d exact"},
      {F(L"%.3d", 7), L"007", "%.3d"},
      {F(L"%.0d", 0), L"0", "zero keeps its digit"},
      {F(L"%d", INT_MIN), L"-2147483648", "smallest int"},
      {F(L"%u", 4294967295u), L"4294967295", "largest unsigned"},
      {F(L"%u", -1), L"4294967295", "unsigned reads 32 bits"},
      {F(L"%6.3d|", -7), L"  -007|", "precision and width"},
      {F(L"%*d|", 4, 1), L"   1|", "width from the list"},
      {F(L"%*d|", -4, 1), L"1|", "negative width: no padding"},
      {F(L"%.*d|", 3, 1), L"001|", "precision from the list"},
      {F(L"%.*d|", -3, 1), L"1|", "negative precision is unset"},
      {F(L"%.d|", 1), L"1|", "a bare point leaves the precision unset"},
  });
}

// Zero padding counts towards the whole field: 255 under "%08X" is two digits after six zeros,
// while a value that already has eight digits gains none. The "#" flag is accepted but adds no 0x.
TEST(WideFormatTest, HexadecimalAndOctal) {
  check({
      {F(L"%02X", 5), L"05", "%02X"},
      {F(L"%04X", 0xABC), L"0ABC", "%04X"},
      {F(L"%08X", 255), L"000000FF", "%08X"},
      {F(L"%08X", 0xDEADBEEFu), L"DEADBEEF", "%08X full"},
      {F(L"%x", 255), L"ff", "%x"},
      {F(L"%o", 8), L"10", "%o"},
      {F(L"%#x", 255), L"ff", "alternate form adds nothing"},
  });
}

// Narrow modifiers cut the value first and apply the sign afterwards: 70000 is 65536 + 4464, so
// "%hd" prints 4464, and 0xFFFF becomes -1. The "%ld" and "%lu" rows expect a 64-bit long. In
// octal, 64 bits give 22 digits: 21 of three bits each and a leading 1 for the last bit.
TEST(WideFormatTest, LengthModifiersTakeTheirRealWidth) {
  // Each is followed by a marker so a wrongly sized read shows as a shifted list.
  check({
      {F(L"%ld|%d", LONG_MIN, 7), L"-9223372036854775808|7", "%ld"},
      {F(L"%lu|%d", ULONG_MAX, 7), L"18446744073709551615|7", "%lu"},
      {F(L"%lld|%d", 5LL, 7), L"5|7", "%lld"},
      {F(L"%lld|%d", LLONG_MAX, 7), L"9223372036854775807|7", "%lld max"},
      {F(L"%llX|%d", 0x0123456789ABCDEFULL, 7), L"123456789ABCDEF|7", "%llX"},
      {F(L"%llo", ULLONG_MAX), L"1777777777777777777777", "22 octal digits"},
      {F(L"%zu|%d", static_cast<size_t>(1) << 40, 7), L"1099511627776|7", "%zu"},
      {F(L"%jd|%d", static_cast<intmax_t>(-1), 7), L"-1|7", "%jd"},
      {F(L"%td|%d", static_cast<ptrdiff_t>(-3), 7), L"-3|7", "%td"},
      {F(L"%hd", 70000), L"4464", "%hd keeps the low 16 bits"},
      {F(L"%hd", 0xFFFF), L"-1", "%hd is signed"},
      {F(L"%hu", -1), L"65535", "%hu"},
      {F(L"%hhu|%hhd", 0x1FF, 0xFF), L"255|-1", "%hh"},
      {F(L"%Lf|%d", 1.5L, 7), L"1.500000|7", "%Lf takes a long double"},
  });
}

TEST(WideFormatTest, PointerIsLowerCaseHexWithoutPrefixOrSign) {
  // Bit 31 is set here, and the top bit of a 64-bit pointer in the next value, so a formatter that
  // read either as a signed number would print a minus sign or extend it.
  const void* high = reinterpret_cast<const void*>(uintptr_t{0x80000000u});
  EXPECT_EQ(F(L"%p", high), L"80000000");
  const void* wide = reinterpret_cast<const void*>(static_cast<uintptr_t>(0xffff8000deadbeefULL));
  EXPECT_EQ(F(L"%p|%d", wide, 7), L"ffff8000deadbeef|7");
  EXPECT_EQ(F(L"%p", nullptr), L"0");
}

TEST(WideFormatTest, TextsAndCharacters) {
  // A typed variable, so that a wchar_t pointer goes through the argument list; a bare nullptr
  // would be passed as a void pointer.
  const wchar_t* none = nullptr;
  check({
      {F(L"%ls", L"Касса"), L"Касса", "%ls"},
      {F(L"%s", L"Касса"), L"Касса", "%s takes a wide text"},
      {F(L"%ls", none), L"<NULL>", "null text"},
      {F(L"%5ls", L"ab"), L"   ab", "%5ls"},
      {F(L"%-5ls|", L"ab"), L"ab   |", "%-5ls"},
      {F(L"%1ls", L"abc"), L"abc", "width never cuts"},
      {F(L"%.2ls|", L"abc"), L"ab|", "precision limits the characters"},
      {F(L"%lc", L'A'), L"A", "%lc"},
      {F(L"%c", 0x0416), L"Ж", "%c is a wide character"},
      {F(L"%5c|", L'A'), L"A|", "width has no effect on %c"},
      {F(L"%%"), L"%", "%%"},
      {F(L"%5%"), L"%", "width has no effect on %%"},
  });
}

// Conversions without output fall into two groups, and the closing "%d" tells them apart. "%q",
// "%w" and the "h" after "l" leave the argument list alone, so the next value is still theirs to
// read; "%e" and "%g" consume their double first. In "%ws" the "s" is swallowed as well, otherwise
// 3 would be taken for a text pointer.
TEST(WideFormatTest, UnknownAndUnsupportedConversions) {
  check({
      {F(L"100%"), L"100", "a trailing % ends the text"},
      {F(L"ab%-5"), L"ab", "format ending inside a directive"},
      {F(L"ab%5.2l"), L"ab", "format ending after the modifier"},
      {F(L"%q"), L"", "unknown conversion is dropped"},
      {F(L"%q%d", 3), L"3", "unknown conversion takes no value"},
      {F(L"%ws|%d", 3), L"|3", "%w skips the next character and takes no value"},
      {F(L"%w"), L"", "%w at the end"},
      {F(L"%e|%d", 1.0, 7), L"|7", "%e skips its value"},
      {F(L"%E%g%G|%d", 1.0, 2.0, 3.0, 7), L"|7", "%E %g %G skip their values"},
      {F(L"%lh|%d", 7), L"|7", "a second differing modifier is the conversion"},
      {F(L""), L"", "empty format"},
  });
}

TEST(WideFormatTest, CountStoresCharactersSoFar) {
  // The counters start at -1, so a store that does not happen shows up. Each has the type its
  // modifier names, because "%hn" must write a short and "%lln" a long long. The first count is
  // taken after "abc" (3), the other two after the "|" (4).
  int count = -1;
  short shortCount = -1;
  long long longCount = -1;
  EXPECT_EQ(F(L"abc%n|%hn%lln", &count, &shortCount, &longCount), L"abc|");
  EXPECT_EQ(count, 3);
  EXPECT_EQ(shortCount, 4);
  EXPECT_EQ(longCount, 4);
}

// Halves round up, not to even: 0.125 is exact in binary and gives 0.13, and 2.5 gives 3. Rounding
// may add a digit in front, as 9.96 becomes 10.0. Digits after the point stop at 9 even when 12
// are asked for, without filling zeros. The zero flag does not apply to "nan", which is padded
// with spaces.
TEST(WideFormatTest, FixedPoint) {
  check({
      {F(L"%f", 1.05), L"1.050000", "%f"},
      {F(L"%.2f", 1.05), L"1.05", "%.2f"},
      {F(L"%.2f", 0.125), L"0.13", "half up on the binary value"},
      {F(L"%.0f", 2.5), L"3", "%.0f half up"},
      {F(L"%.0f", 2.4), L"2", "%.0f down"},
      {F(L"%.1f", 9.96), L"10.0", "carry into the integer part"},
      {F(L"%.12f", 0.5), L"0.500000000", "precision at most 9"},
      {F(L"%f", -0.0), L"0.000000", "negative zero has no sign"},
      {F(L"%.2f", -0.001), L"-0.00", "small negative keeps its sign"},
      {F(L"%8.3f", 3.14159), L"   3.142", "%8.3f"},
      {F(L"%08.2f", -1.5), L"-0001.50", "%08.2f"},
      {F(L"%-8.2f|", 1.5), L"1.50    |", "%-8.2f"},
      {F(L"%3.0f", 7.0), L"  7", "%3.0f"},
      {F(L"%+.1f", 2.0), L"+2.0", "%+f"},
      {F(L"% .1f", 2.0), L" 2.0", "% f"},
      {F(L"%.2f", 73.15), L"73.15", "a price"},
      {F(L"%.0f", 4294967296.0), L"4294967296", "beyond 32 bits"},
      {F(L"%.1f", 1e20), L"100000000000000000000.0", "beyond 64 bits"},
      {F(L"%f", INFINITY), L"inf", "infinity"},
      {F(L"%f", -INFINITY), L"-inf", "negative infinity"},
      {F(L"%05f", NAN), L"  nan", "not a number"},
  });
}

// The buffer is filled with a marker first so any store is visible.
struct Small {
  std::vector<wchar_t> buffer;
  int32_t result;
};

Small formatSmall(uint32_t size, const wchar_t* format, ...) {
  // Two elements more than the formatter is told about, so a store just past the end hits a marker
  // inside the vector and can be seen.
  Small out{std::vector<wchar_t>(size + 2, L'#'), 0};
  va_list args;
  va_start(args, format);
  out.result = vkd10_vsnwprintf(out.buffer.data(), size, format, args);
  va_end(args);
  return out;
}

// Two kinds of overflow have to stay apart. Literal text that goes on beyond the buffer gives -1
// and no terminator, while a final conversion cut at the edge gives the buffer size, with the
// terminator over the last character.
TEST(WideFormatTest, SmallBufferResults) {
  {
    auto out = formatSmall(4, L"abc");
    EXPECT_EQ(out.result, 3);
    // Both strings are built with an explicit length; without it they would end at the zero and
    // the marker behind it would not be compared.
    EXPECT_EQ(std::wstring(out.buffer.data(), 5), std::wstring(L"abc\0#", 5));
  }
  {
    auto out = formatSmall(4, L"abcd");
    // Four characters fill the four places, then the terminator replaces "d". A result equal to
    // the size therefore means that one character was lost.
    EXPECT_EQ(out.result, 4);
    EXPECT_EQ(std::wstring(out.buffer.data(), 5), std::wstring(L"abc\0#", 5));
  }
  {
    auto out = formatSmall(4, L"abcdef");
    EXPECT_EQ(out.result, -1);
    // All four places hold text and none a terminator, so a caller that gets -1 must not read the
    // buffer as a zero-terminated string.
    EXPECT_EQ(std::wstring(out.buffer.data(), 6), L"abcd##");
  }
  {
    auto out = formatSmall(4, L"%5d", 1);
    // The field is four spaces and "1". The four spaces fill the buffer and the last of them
    // becomes the terminator, which leaves three.
    EXPECT_EQ(out.result, 4);
    EXPECT_EQ(std::wstring(out.buffer.data(), 5), std::wstring(L"   \0#", 5));
  }
  {
    auto out = formatSmall(1, L"%ls", L"long text");
    EXPECT_EQ(out.result, 1);
    EXPECT_EQ(out.buffer[0], L'\0');
    EXPECT_EQ(out.buffer[1], L'#');
  }
  {
    // Every conversion kind stops at the edge of the buffer.
    const Small outs[] = {formatSmall(3, L"%-20d", 1),     formatSmall(3, L"%020d", 1),
                          formatSmall(3, L"%20ls", L"x"),  formatSmall(3, L"%-20ls", L"x"),
                          formatSmall(3, L"%20.3f", 1.0),  formatSmall(3, L"%-20.3f", 1.0),
                          formatSmall(3, L"%020.3f", 1.0), formatSmall(3, L"%s", L"abcdef")};
    // The widths of 20 run out of room in the leading spaces, the zeros or the trailing spaces,
    // depending on the flags. The "%s" row gives 3 although the same text as a literal would give
    // -1.
    for (const auto& out : outs) {
      EXPECT_EQ(out.result, 3);
      EXPECT_EQ(out.buffer[2], L'\0');
      EXPECT_EQ(out.buffer[3], L'#');
    }
  }
}

// For every buffer size the formatter keeps to the buffer and stores a prefix
// of the whole text; the buffers are exactly `size` long so a sanitizer build
// catches any store outside them.
template <typename Call>
void checkEverySize(const wchar_t* what, Call call) {
  std::vector<wchar_t> roomy(1024);
  const int32_t full = call(roomy.data(), 1024u);
  // ASSERT leaves this helper only; the calling test goes on with its next format.
  ASSERT_GE(full, 0) << what;
  const std::wstring text(roomy.data(), static_cast<size_t>(full));
  // Size text.size() + 1 is the first that holds text and terminator, and the one after it has a
  // place to spare. Size 0 has a test of its own.
  for (uint32_t size = 1; size <= text.size() + 2; ++size) {
    std::vector<wchar_t> buffer(size, L'#');
    const int32_t result = call(buffer.data(), size);
    if (size > text.size()) {
      EXPECT_EQ(result, full) << what << " size " << size;
      // Reading up to the terminator is allowed in this branch alone; the other two pass a length
      // because the buffer may have no terminator.
      EXPECT_EQ(std::wstring(buffer.data()), text) << what << " size " << size;
    } else if (result == static_cast<int32_t>(size)) {
      EXPECT_EQ(std::wstring(buffer.data(), size - 1), text.substr(0, size - 1)) << what << " size " << size;
      EXPECT_EQ(buffer[size - 1], L'\0') << what << " size " << size;
    } else {
      EXPECT_EQ(result, -1) << what << " size " << size;
      EXPECT_EQ(std::wstring(buffer.data(), size), text.substr(0, size)) << what << " size " << size;
    }
  }
}

TEST(WideFormatTest, EveryBufferSizeGivesAPrefixOfTheText) {
  checkEverySize(L"mixed", [](wchar_t* b, uint32_t n) {
    return vkd10_snwprintf(b, n, L"> %ls (%d) = %-6ls|%08X|%+.2f%%q", L"Касса", 65538, L"ab", 0xFFu, -1.005);
  });
  checkEverySize(L"padded", [](wchar_t* b, uint32_t n) {
    return vkd10_snwprintf(b, n, L"%10d%-10u%010.3f%10ls", -7, 7u, 2.5, L"x");
  });
  // At size 3 the buffer is already full when the dropped "%q" is reached. Either way of reporting
  // that is accepted, as long as the buffer matches the result.
  checkEverySize(L"trailing nothing", [](wchar_t* b, uint32_t n) { return vkd10_snwprintf(b, n, L"abc%q"); });
  checkEverySize(L"wide values", [](wchar_t* b, uint32_t n) {
    // With 64-bit types the text is 20 + 1 + 16 + 1 + 20 = 58 characters, so sizes 1 to 60 cut it
    // at every place, the minus sign included.
    return vkd10_snwprintf(b, n, L"%lld:%p:%zu", LLONG_MIN, reinterpret_cast<void*>(~uintptr_t{0}), SIZE_MAX);
  });
}

TEST(WideFormatTest, SizeZeroStoresNothing) {
  wchar_t marker = L'#';
  // With no room even for a terminator the result is -1, and the one variable that serves as the
  // buffer must stay untouched.
  EXPECT_EQ(vkd10_snwprintf(&marker, 0, L"abc"), -1);
  EXPECT_EQ(marker, L'#');
}

TEST(WideFormatTest, AppendIntegerAdvancesThePosition) {
  using namespace Plix10::Utils::WideFormat;
  wchar_t buffer[16] = {};
  uint32_t position = 2;
  // The value travels as 64 unsigned bits and is read as signed unless the Unsigned flag is given.
  // A field of 5 moves the position from 2 to 7.
  append_integer(buffer, position, 16, static_cast<uint64_t>(-12), 10, 5, -1, 0);
  EXPECT_EQ(position, 7u);
  EXPECT_EQ(std::wstring(buffer + 2, 5), L"  -12");
  // The limit of 9 leaves two places after position 7, so BEEF is cut to its leading digits and
  // the position stops at the limit, not past it.
  append_integer(buffer, position, 9, 0xBEEF, 16, 0, -1, Unsigned | UpperCase);
  EXPECT_EQ(position, 9u);
  EXPECT_EQ(std::wstring(buffer + 7, 2), L"BE");
}

}  // namespace

namespace {

std::wstring grown(const wchar_t* format, ...) {
  va_list args;
  va_start(args, format);
  std::wstring text = Plix10::Utils::WideFormat::format_text(format, args);
  va_end(args);
  return text;
}

// The one-pass form against the buffer form with a buffer large enough:
// the same text, also where it runs past the buffers the driver used to try.
TEST(WideFormatTest, OnePassTextEqualsTheBufferForm) {
  // Longer than F's buffer of 512, so the expected text is written out instead of being taken from
  // F.
  const std::wstring long1000(1000, L'я');
  const std::wstring long5000(5000, L'z');
  int counted = -1;
  // In "ab%cde" the "%c" receives 0, which ends the result: "de" is not appended behind an
  // embedded zero. The "mixed" and "trailing" rows take their expected text from F, so they show
  // that both forms agree, not what the text should be.
  check({
      {grown(L"%ls", long1000.c_str()), long1000, "text of 1000"},
      {grown(L"[%s]%d", long5000.c_str(), 7), L"[" + long5000 + L"]7", "text of 5000, then more"},
      {grown(L"%-5d|%05.1f|%x|%c", 42, 2.25, 255u, L'ж'), F(L"%-5d|%05.1f|%x|%c", 42, 2.25, 255u, L'ж'), "mixed"},
      {grown(L"%3000d", 1), std::wstring(2999, L' ') + L"1", "wide field"},
      {grown(L"ab%cde", 0), L"ab", "a zero character ends the text"},
      {grown(L"%ls", static_cast<const wchar_t*>(nullptr)), L"<NULL>", "null text"},
      {grown(nullptr), L"", "no format"},
      {grown(L"trailing %"), F(L"trailing %"), "format ending inside a directive"},
  });
  // The text is dropped; what matters is that "%n" counts the characters of the whole result, also
  // beyond 512.
  grown(L"%ls%n", long1000.c_str(), &counted);
  EXPECT_EQ(counted, 1000);
}

}  // namespace
