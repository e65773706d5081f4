/*
 * Checks the number and text conversions for narrow and wide strings. Tables of text, expected
 * value and expected flag feed shared checkers for reading, and writing is compared with literal
 * text. One test swaps the global locale to show that results do not depend on it, and the last
 * ones write enumerations as numbers.
 */
#include "driver/utils/conversions.h"

#include <climits>
#include <clocale>
#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

#include "driver/capi/libplix10.h"

namespace Plix10::Utils::StringUtils {
namespace {

template <typename T>
struct ReadCase {
  const char* text;
  T want;
  bool ok;
};

template <typename T>
void checkNarrow(std::initializer_list<ReadCase<T>> cases) {
  for (const auto& c : cases) {
    // The flag starts as the opposite of what is expected, so a read that never sets it fails the
    // check.
    bool ok = !c.ok;
    EXPECT_EQ(fromString<T>(c.text, &ok), c.want) << "'" << c.text << "'";
    EXPECT_EQ(ok, c.ok) << "'" << c.text << "'";
    // The flag is optional; leaving it out must not change the value returned.
    EXPECT_EQ(fromString<T>(c.text), c.want) << "null flag: '" << c.text << "'";
  }
}

template <typename T>
void checkWide(std::initializer_list<ReadCase<T>> cases) {
  for (const auto& c : cases) {
    // Widening character by character is enough because the test texts are plain ASCII.
    const std::wstring text(c.text, c.text + std::char_traits<char>::length(c.text));
    bool ok = !c.ok;
    EXPECT_EQ(fromWString<T>(text, &ok), c.want) << "'" << c.text << "'";
    EXPECT_EQ(ok, c.ok) << "'" << c.text << "'";
  }
}

TEST(ConversionsTest, ReadInt) {
  // Reading has to stop exactly at the end of the text. "42 " leaves a space and "0x1A" stops
  // after the 0, so both count as failures and give 0. "010" is decimal ten, not octal eight.
  const std::initializer_list<ReadCase<int>> cases = {
      {"42", 42, true},
      {" 42", 42, true},
      {"\t\n42", 42, true},
      {"42 ", 0, false},
      {"4x", 0, false},
      {"", 0, false},
      {"   ", 0, false},
      {"+7", 7, true},
      {"-2147483648", INT_MIN, true},
      {"2147483647", INT_MAX, true},
      {"2147483648", 0, false},
      {"-2147483649", 0, false},
      {"010", 10, true},
      {"0x1A", 0, false},
      {"1.5", 0, false},
      {"- 1", 0, false},
  };
  checkNarrow(cases);
  checkWide(cases);
}

TEST(ConversionsTest, ReadUnsigned) {
  // A minus sign is accepted for unsigned types and the value wraps: -1 becomes 65536 - 1 = 65535
  // and -65535 becomes 1. The magnitude itself must fit, so -65536 is refused.
  checkNarrow<unsigned short>({
      {"65535", 65535, true},
      {"65536", 0, false},
      {"-1", 65535, true},
      {"-65535", 1, true},
      {"-65536", 0, false},
  });
  checkWide<unsigned short>({{"65535", 65535, true}, {"65536", 0, false}, {"-1", 65535, true}});
  checkNarrow<unsigned int>({
      {"4294967295", 4294967295u, true},
      {"4294967296", 0, false},
      {"-1", 4294967295u, true},
  });
  // "1e3" is a valid double but not an integer: the read takes the 1, stops at the e and fails for
  // the leftover text.
  checkWide<unsigned int>({{"4294967295", 4294967295u, true}, {"-1", 4294967295u, true}, {"1e3", 0, false}});
}

TEST(ConversionsTest, ReadLongLong) {
  checkNarrow<long long>({
      {"9223372036854775807", LLONG_MAX, true},
      {"-9223372036854775808", LLONG_MIN, true},
      {"9223372036854775808", 0, false},
  });
}

TEST(ConversionsTest, ReadDouble) {
  // The comma in "1,5" is no decimal point in the classic locale, so the text is left half read.
  // "1e400" is beyond the range of a double and gives 0, not infinity.
  checkWide<double>({
      {"1.5", 1.5, true},
      {"1e3", 1000.0, true},
      {"-2.5E-1", -0.25, true},
      {" .5", 0.5, true},
      {"1,5", 0.0, false},
      {"inf", 0.0, false},
      {"nan", 0.0, false},
      {"0x1p3", 0.0, false},
      {"1e400", 0.0, false},
      {"1.5 ", 0.0, false},
      {"", 0.0, false},
  });
}

// A decimal comma and grouped thousands, as a Russian locale has them.
template <typename Char>
class CommaPunct : public std::numpunct<Char> {
 protected:
  Char do_decimal_point() const override { return Char(','); }
  Char do_thousands_sep() const override { return Char(' '); }
  // The string holds group sizes as character codes, so "\3" means groups of three digits.
  std::string do_grouping() const override { return "\3"; }
};

TEST(ConversionsTest, TheGlobalLocaleChangesNothing) {
  // The locale takes ownership of its facets.
  std::locale commas(std::locale(std::locale::classic(), new CommaPunct<char>), new CommaPunct<wchar_t>);
  // The previous locale is kept because the global one is shared by the whole process. It is put
  // back before the first check, so a failure is reported under the normal locale and later tests
  // are not affected.
  const std::locale saved = std::locale::global(commas);
  bool ok = false;
  // A new stream takes the global locale unless told otherwise, so these four calls would treat
  // the comma as decimal point and the space as digit separator if the conversions did not set the
  // classic locale.
  const double read = fromWString<double>(L"1.5", &ok);
  const std::string written = toString(1234567);
  const std::wstring writtenWide = toWString<unsigned int>(4000000000u);
  const int readGrouped = fromString<int>("1 234", nullptr);
  std::locale::global(saved);

  EXPECT_EQ(read, 1.5);
  EXPECT_TRUE(ok);
  EXPECT_EQ(written, "1234567");
  EXPECT_EQ(writtenWide, L"4000000000");
  // "1 234" would read as 1234 with grouping on; in the classic locale the read ends at the space
  // and fails.
  EXPECT_EQ(readGrouped, 0);
}

TEST(ConversionsTest, Write) {
  EXPECT_EQ(toString<int>(-5), "-5");
  EXPECT_EQ(toString<int>(INT_MIN), "-2147483648");
  EXPECT_EQ(toString<unsigned int>(4294967295u), "4294967295");
  EXPECT_EQ(toString(1234567), "1234567");  // no digit grouping
  EXPECT_EQ(toWString<int>(-5), L"-5");
  EXPECT_EQ(toWString<unsigned int>(4294967295u), L"4294967295");
  // A stream would print an unsigned char as a character, so this checks that the value is widened
  // to a number first.
  EXPECT_EQ(toWString<unsigned char>(7), L"7");
  EXPECT_EQ(toWString<unsigned char>(255), L"255");
  EXPECT_EQ(toString(LIBPLIX_ALIGNMENT_RIGHT), "2");
  EXPECT_EQ(toString(LIBPLIX_TW_CHARS), "2");
}

TEST(ConversionsTest, SettingEnumerationsAreWrittenAsTheirNumbers) {
  // The settings mapping writes these four settings as text.
  EXPECT_EQ(toString<libplix_time_zone>(LIBPLIX_TIME_ZONE_2), "2");
  // A two-digit value shows that the whole number is written, not a single digit character.
  EXPECT_EQ(toString<libplix_time_zone>(LIBPLIX_TIME_ZONE_11), "11");
  EXPECT_EQ(toString<libplix_time_zone>(LIBPLIX_TIME_ZONE_DEVICE), "0");
  EXPECT_EQ(toString<libplix_ofd_channel>(LIBPLIX_OFD_CHANNEL_AUTO), "2");
  EXPECT_EQ(toString<libplix_silent_reboot>(LIBPLIX_SILENT_REBOOT_AFTER_SESSION_CLOSE), "1");
  EXPECT_EQ(toString<libplix_merge_receipt_items>(LIBPLIX_MERGE_RECEIPT_MARK_ONLY), "2");
}

}  // namespace
}  // namespace Plix10::Utils::StringUtils
