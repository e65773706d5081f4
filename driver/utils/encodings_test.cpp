/*
 * Checks the driver's text conversions in both directions against hand-written bytes, against
 * iconv and against a plain table scan. Code pages are decoded for all 256 byte values and
 * compared with an expected page built without the driver's tables; where characters are encoded
 * back, the lowest byte is expected for one that a page lists twice. Text is handled as one code
 * point per wchar_t, so the cases above U+FFFF need a 32-bit wchar_t. The tests that compare with
 * iconv skip themselves when it lacks a charset.
 */
#include "driver/utils/encodings.h"

#include <iconv.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "driver/platform/utf8.h"
#include "driver/utils/cmd_buf_test_bytes.h"
#include "driver/utils/code_pages.h"

namespace Plix10::Utils {
namespace {

using E = Encodings;

using TestBytes::hex;

// Spells text as a list such as "U+0041 U+00A0", so that a failure shows NULs, no-break spaces and
// lookalike Latin and Cyrillic letters. The longest item, a space, "U+" and eight digits, fits the
// buffer with its NUL.
std::string codePoints(const std::wstring& text) {
  std::string out;
  char buffer[16];
  for (wchar_t c : text) {
    snprintf(buffer, sizeof buffer, "%sU+%04X", out.empty() ? "" : " ", static_cast<unsigned>(c));
    out += buffer;
  }
  return out;
}

// Takes ints because values above 0x7F would be a narrowing error in a list of signed chars. A
// 0x00 is stored like any other byte.
std::string bytesOf(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out.push_back(static_cast<char>(v));
  return out;
}

// Here both sides are byte strings, not hex text as in the shared macro.
#undef EXPECT_BYTES
#define EXPECT_BYTES(actual, expected) EXPECT_EQ(hex(actual), hex(expected))
#define EXPECT_TEXT(actual, expected) EXPECT_EQ(codePoints(actual), codePoints(expected))

// One byte decoded by the C library's own converter: an independent source
// for the published pages. Empty when the page leaves the byte undefined.
std::optional<wchar_t> systemDecode(const char* charset, unsigned char byte) {
  // Naming the byte order keeps iconv from writing a byte-order mark first, so one character is
  // exactly four bytes, lowest byte first.
  iconv_t cd = iconv_open("UTF-32LE", charset);
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  char in[1] = {static_cast<char>(byte)};
  unsigned char out[8] = {};
  char* inPtr = in;
  char* outPtr = reinterpret_cast<char*>(out);
  size_t inLeft = 1, outLeft = sizeof out;
  size_t rc = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
  iconv_close(cd);
  // Both conditions matter: iconv reports an undefined byte as -1, and any output other than four
  // bytes is not a single code point.
  if (rc == static_cast<size_t>(-1) || sizeof out - outLeft != 4) return std::nullopt;
  return static_cast<wchar_t>(out[0] | out[1] << 8 | out[2] << 16 | out[3] << 24);
}

bool systemHas(const char* charset) {
  iconv_t cd = iconv_open("UTF-32LE", charset);
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  iconv_close(cd);
  return true;
}

using Page = std::array<wchar_t, 256>;

Page decodeEveryByte(E::Encoding encoding) {
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  std::wstring text = E::to_wchar(all, encoding);
  EXPECT_EQ(text.size(), 256u);
  Page page{};
  // The second bound keeps a short result from being read past its end, since the size check above
  // only records a failure and goes on.
  for (size_t i = 0; i < 256 && i < text.size(); ++i) page[i] = text[i];
  return page;
}

// Every byte, decoded and encoded again, comes back as the first byte of the
// page that holds the same character.
void expectRoundTrip(E::Encoding encoding, const Page& expected) {
  for (int b = 0; b < 256; ++b) {
    // The search ends at b at the latest. In Cp1251 byte 0x98 decodes to U+0000, which byte 0x00
    // also holds, so 0x98 is expected to come back as 0x00.
    int first = 0;
    while (expected[first] != expected[b]) ++first;
    std::wstring character = E::to_wchar(std::string(1, static_cast<char>(b)), encoding);
    EXPECT_BYTES(E::to_char(character, encoding), std::string(1, static_cast<char>(first)))
        << "encoding " << encoding << " byte " << b;
  }
}

TEST(EncodingsTest, ExamplesOfTheCodePages) {
  struct Case {
    std::wstring text;
    E::Encoding encoding;
    std::string bytes;
  };
  // A character the page lacks becomes one space, so two of them give two. Page A has the number
  // sign at 0x24, where ASCII has the dollar, and the dollar at 0xFC. Page B and the unlisted
  // encoding 7 give no bytes at all, not spaces.
  const Case kCases[] = {
      {L"Привет", E::Cp866, bytesOf({0x8F, 0xE0, 0xA8, 0xA2, 0xA5, 0xE2})},
      {L"Привет", E::Cp1251, bytesOf({0xCF, 0xF0, 0xE8, 0xE2, 0xE5, 0xF2})},
      {L"€", E::Cp866, " "},
      {L"€", E::Cp1251, bytesOf({0x88})},
      {L"€", E::DevicePageA, bytesOf({0xF2})},
      {L"«Чек»", E::DevicePageA, bytesOf({0x22, 0x97, 0xA5, 0xAA, 0x22})},
      {L"a≡b", E::DevicePageA, "a=b"},
      {L"$5", E::DevicePageA, bytesOf({0xFC, 0x35})},
      {L"№ —■", E::DevicePageA, bytesOf({0x24, 0x20, 0xFA, 0xFF})},
      {L"Ёё", E::DevicePageA, bytesOf({0xF0, 0xF1})},
      {L"日", E::DevicePageA, " "},
      {L"日本", E::Cp1251, "  "},
      {L"Привет", E::DevicePageB, ""},
      {L"Привет", static_cast<E::Encoding>(7), ""},
      {L"", E::Cp866, ""},
  };
  for (const auto& c : kCases) {
    EXPECT_BYTES(E::to_char(c.text, c.encoding), c.bytes) << codePoints(c.text) << " in " << c.encoding;
  }
}

TEST(EncodingsTest, DecodingExamples) {
  struct Case {
    std::string bytes;
    E::Encoding encoding;
    std::wstring text;
  };
  // Expected texts with U+0000 are built by count, because a literal would end at the NUL and
  // compare as empty. Page B starts with the capital letters, so its byte 0x00 is a letter and not
  // a terminator.
  const Case kCases[] = {
      {bytesOf({0x24, 0x35}), E::DevicePageA, L"№5"},
      {bytesOf({0xFC, 0xF2, 0xFF}), E::DevicePageA, L"$€■"},
      {bytesOf({0x00, 0x80, 0xFD}), E::DevicePageB, std::wstring(L"Аа\n")},
      {bytesOf({0x1F, 0x9F, 0xA0, 0xFE, 0xF0, 0xF1}), E::DevicePageB, L"Яя$\tЁё"},
      {bytesOf({0x98}), E::Cp1251, std::wstring(1, L'\0')},
      {bytesOf({0x8F, 0xE0, 0xA8}), E::Cp866, L"При"},
      {bytesOf({0x41}), static_cast<E::Encoding>(-1), L""},
      {"", E::DevicePageB, L""},
  };
  for (const auto& c : kCases) {
    EXPECT_TEXT(E::to_wchar(c.bytes, c.encoding), c.text) << hex(c.bytes) << " in " << c.encoding;
  }
}

TEST(EncodingsTest, Utf8EdgeCases) {
  // A leading byte-order mark is dropped when text follows it, while a mark that is the whole
  // input is kept as U+FEFF.
  EXPECT_TEXT(E::to_wchar(bytesOf({0xEF, 0xBB, 0xBF, 0x41, 0x42}), E::Utf8), L"AB");
  EXPECT_TEXT(E::to_wchar(bytesOf({0xEF, 0xBB, 0xBF}), E::Utf8), std::wstring(1, wchar_t{0xFEFF}));
  // 0xC3 announces a two-byte sequence that the input cuts short; what was decoded before it is
  // kept.
  EXPECT_TEXT(E::to_wchar(bytesOf({0x41, 0xC3}), E::Utf8), L"A");
  // Overlong form, encoded surrogate, a stray continuation byte, past U+10FFFF.
  EXPECT_TEXT(E::to_wchar(bytesOf({0x41, 0xC0, 0x80, 0x42}), E::Utf8), L"A");
  // The valid 0x42 after the bad sequence is missing from the expected text: decoding stops at the
  // first error instead of skipping it.
  EXPECT_TEXT(E::to_wchar(bytesOf({0x41, 0xED, 0xA0, 0x80, 0x42}), E::Utf8), L"A");
  EXPECT_TEXT(E::to_wchar(bytesOf({0x41, 0x80, 0x42}), E::Utf8), L"A");
  EXPECT_TEXT(E::to_wchar(bytesOf({0x41, 0xF4, 0x90, 0x80, 0x80}), E::Utf8), L"A");
  EXPECT_TEXT(E::to_wchar("Чек №1 €", E::Utf8), L"Чек №1 €");
  EXPECT_TEXT(E::to_wchar(bytesOf({0xF0, 0x9F, 0x98, 0x80}), E::Utf8), std::wstring(1, wchar_t{0x1F600}));

  std::wstring withSurrogate = L"a";
  withSurrogate.push_back(static_cast<wchar_t>(0xD800));
  withSurrogate.push_back(L'b');
  EXPECT_BYTES(E::to_char(withSurrogate, E::Utf8), "a");
  EXPECT_BYTES(E::to_char(std::wstring{L'x', static_cast<wchar_t>(0x110000), L'y'}, E::Utf8), "x");
  EXPECT_BYTES(E::to_char(L"Чек €", E::Utf8), "Чек €");
  EXPECT_BYTES(E::wstr_to_utf8(std::wstring(1, wchar_t{0x10FFFF})), bytesOf({0xF4, 0x8F, 0xBF, 0xBF}));
}

// The log's writer appends to a line it is building: the bytes of each
// length's first and last character, and the stop that ends the rest.
TEST(EncodingsTest, Utf8AppendKeepsWhatIsThereAndTellsAStop) {
  struct Case {
    std::wstring text;
    std::string bytes;
    bool whole;
  };
  const auto wide = [](std::initializer_list<uint32_t> points) {
    std::wstring text;
    for (uint32_t p : points) text.push_back(static_cast<wchar_t>(p));
    return text;
  };
  // The code points sit on both sides of each change of length: 0x7F and 0x80, 0x7FF and 0x800,
  // 0xFFFF and 0x10000. 0xD7FF and 0xE000 are the neighbours of the surrogate range and must pass.
  // Each expected string starts with 0x3E, the ">" already in the line.
  const Case kCases[] = {
      {wide({0x00, 0x7F}), bytesOf({0x3E, 0x00, 0x7F}), true},
      {wide({0x80, 0x7FF}), bytesOf({0x3E, 0xC2, 0x80, 0xDF, 0xBF}), true},
      {wide({0x800, 0xD7FF, 0xE000, 0xFFFF}),
       bytesOf({0x3E, 0xE0, 0xA0, 0x80, 0xED, 0x9F, 0xBF, 0xEE, 0x80, 0x80, 0xEF, 0xBF, 0xBF}), true},
      {wide({0x10000, 0x10FFFF}), bytesOf({0x3E, 0xF0, 0x90, 0x80, 0x80, 0xF4, 0x8F, 0xBF, 0xBF}), true},
      {wide({0x41, 0xD800, 0x42}), bytesOf({0x3E, 0x41}), false},
      {wide({0xDFFF}), bytesOf({0x3E}), false},
      {wide({0x43, 0x110000}), bytesOf({0x3E, 0x43}), false},
      {std::wstring(), bytesOf({0x3E}), true},
  };
  for (const auto& c : kCases) {
    std::string line = ">";
    // A false result still leaves the characters before the stop appended, so both the flag and
    // the line are checked.
    EXPECT_EQ(Utf8::appendFromWide(line, c.text.data(), c.text.size()), c.whole) << hex(c.bytes);
    EXPECT_BYTES(line, c.bytes);
    // This conversion starts from an empty string and reports no stop, hence the same bytes
    // without the leading ">".
    EXPECT_BYTES(E::wstr_to_utf8(c.text), c.bytes.substr(1));
  }
  // Long texts of mixed widths, across every alignment of the characters.
  for (size_t lead = 0; lead < 4; ++lead) {
    // Each round adds three characters of two, three and four bytes, so 200 rounds make 600
    // characters and 1800 bytes behind the ASCII lead.
    std::wstring text(lead, L'a');
    std::string want(lead, 'a');
    for (int i = 0; i < 200; ++i) {
      text += L"я€";
      text.push_back(static_cast<wchar_t>(0x1F600));
      want += "я€\xF0\x9F\x98\x80";
    }
    std::string line;
    EXPECT_TRUE(Utf8::appendFromWide(line, text.data(), text.size()));
    EXPECT_EQ(line, want) << lead;
    // The same text with a surrogate behind it must give the same bytes and a false result; "tail"
    // must not appear.
    text.push_back(static_cast<wchar_t>(0xD800));
    text += L"tail";
    line.clear();
    EXPECT_FALSE(Utf8::appendFromWide(line, text.data(), text.size()));
    EXPECT_EQ(line, want) << lead;
  }
  // ASCII runs longer than the writer's stack chunk, starting at every
  // offset against it, broken by a wide character or by a stop.
  for (size_t lead = 0; lead < 260; lead += 37) {
    const std::wstring head = std::wstring(lead, L'я') + std::wstring(700, L'q');
    // Repeats the letter in a loop because it takes two bytes in UTF-8, and the string's fill
    // constructor repeats only a single char.
    const std::string headBytes = [&] {
      std::string bytes;
      for (size_t i = 0; i < lead; ++i) bytes += "я";
      return bytes + std::string(700, 'q');
    }();
    std::string line = "#";
    // The joined temporary lives until the call has returned, so its data pointer stays valid; the
    // 2 counts the euro sign and the "z".
    EXPECT_TRUE(Utf8::appendFromWide(line, (head + L"€z").data(), head.size() + 2));
    EXPECT_EQ(line, "#" + headBytes + "€z") << lead;
    std::wstring broken = head;
    // A low surrogate without its high half is a stop too, so neither it nor "zz" reaches the
    // line.
    broken.push_back(static_cast<wchar_t>(0xDC00));
    broken += L"zz";
    line = "#";
    EXPECT_FALSE(Utf8::appendFromWide(line, broken.data(), broken.size()));
    EXPECT_EQ(line, "#" + headBytes) << lead;
  }
}

TEST(EncodingsTest, TablesHaveTheirSizeAndBoundaries) {
  static_assert(CodePages::kCp866.size() == 128 && CodePages::kCp1251.size() == 128);
  static_assert(CodePages::kDevicePageA.size() == 256 && CodePages::kDevicePageB.size() == 256);
  EXPECT_EQ(CodePages::kCp866.front(), L'А');
  EXPECT_EQ(CodePages::kCp866.back(), wchar_t{0x00A0});
  EXPECT_EQ(CodePages::kCp1251.front(), wchar_t{0x0402});
  EXPECT_EQ(CodePages::kCp1251.back(), L'я');
  // The table covers only bytes 0x80 to 0xFF, so byte 0x98 is entry 24.
  EXPECT_EQ(CodePages::kCp1251[0x98 - 0x80], wchar_t{0});
}

TEST(EncodingsTest, PublishedPagesMatchTheSystemConverter) {
  struct Source {
    E::Encoding encoding;
    const char* charset;
  };
  for (const Source& s : {Source{E::Cp866, "IBM866"}, Source{E::Cp1251, "CP1251"}}) {
    // Skipping leaves the whole test, so a missing first charset also leaves the second page
    // unchecked.
    if (!systemHas(s.charset)) GTEST_SKIP() << "the C library cannot convert " << s.charset;
    Page decoded = decodeEveryByte(s.encoding);
    Page expected{};
    for (int b = 0; b < 256; ++b) {
      std::optional<wchar_t> c = systemDecode(s.charset, static_cast<unsigned char>(b));
      if (s.encoding == E::Cp1251 && b == 0x98) {
        EXPECT_FALSE(c.has_value());  // undefined in the published page ...
        c = L'\0';                    // ... and read as U+0000 here
      }
      // Must be an ASSERT: the next line dereferences the optional.
      ASSERT_TRUE(c.has_value()) << s.charset << " byte " << b;
      expected[b] = *c;
      EXPECT_EQ(static_cast<uint32_t>(decoded[b]), static_cast<uint32_t>(expected[b])) << s.charset << " byte " << b;
    }
    // The round trip searches the page from iconv and not the decoded one, so the expected bytes
    // do not depend on the driver's own table.
    expectRoundTrip(s.encoding, expected);
  }
}

TEST(EncodingsTest, DevicePageAIsCp866WithTheRegistersSymbols) {
  if (!systemHas("IBM866")) GTEST_SKIP() << "the C library cannot convert IBM866";
  Page expected{};
  for (int b = 0; b < 256; ++b) expected[b] = *systemDecode("IBM866", static_cast<unsigned char>(b));
  // From here on the register's differences replace the IBM866 characters. 0xF0 and 0xF1 are left
  // alone, as IBM866 already has the letters Ё and ё there.
  expected[0x24] = L'№';
  expected[0xF2] = L'€';
  for (int b = 0xF3; b <= 0xF9; ++b) expected[b] = L' ';
  expected[0xFA] = L'—';
  expected[0xFB] = L' ';
  expected[0xFC] = L'$';
  expected[0xFD] = expected[0xFE] = L' ';
  expected[0xFF] = L'■';

  Page decoded = decodeEveryByte(E::DevicePageA);
  for (int b = 0; b < 256; ++b) {
    EXPECT_EQ(static_cast<uint32_t>(decoded[b]), static_cast<uint32_t>(expected[b])) << "byte " << b;
  }
  // Byte 0 decodes to U+0000, at which encoding stops: it cannot come back.
  EXPECT_BYTES(E::to_char(std::wstring(1, L'\0'), E::DevicePageA), "");
  Page withoutNul = expected;
  withoutNul[0] = L'\x7F';  // leaves the first-match search of every other byte as it is
  for (int b = 1; b < 256; ++b) {
    // The bytes that page A fills with spaces, such as 0xF3, find 0x20 first, so a decoded space
    // is always expected back as 0x20.
    int first = 1;
    while (withoutNul[first] != withoutNul[b]) ++first;
    EXPECT_BYTES(E::to_char(std::wstring(1, expected[b]), E::DevicePageA), std::string(1, static_cast<char>(first)))
        << "byte " << b;
  }
}

TEST(EncodingsTest, DevicePageBReadsEveryByte) {
  // Written out from the register's documentation, independently of the
  // generated table.
  const std::wstring capitals = L"АБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ";
  const std::wstring smalls = L"абвгдежзийклмнопрстуфхцчшщъыьэюя";
  ASSERT_EQ(capitals.size(), 32u);
  ASSERT_EQ(smalls.size(), 32u);
  std::wstring expected = capitals;
  // Bytes 0x20 to 0x7F equal their ASCII codes except 0x24, which holds the number sign; the
  // dollar follows the small letters at 0xA0.
  for (int b = 0x20; b <= 0x7F; ++b) expected.push_back(b == 0x24 ? L'№' : static_cast<wchar_t>(b));
  expected += smalls;
  expected += L"$€—";
  // The two runs of spaces fill 0xA3 to 0xEF (77 bytes) and 0xF2 to 0xFC (11 bytes). With 32 + 96
  // + 32 letters and ASCII, then 3, 2 and 3 single characters, the page comes to 256.
  expected += std::wstring(0xEF - 0xA3 + 1, L' ');
  expected += L"Ёё";
  expected += std::wstring(0xFC - 0xF2 + 1, L' ');
  expected += L"\n\t ";
  ASSERT_EQ(expected.size(), 256u);

  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  EXPECT_TEXT(E::to_wchar(all, E::DevicePageB), expected);

  // Page B is only read; its full-page encoder still finds the first byte.
  const wchar_t* page = CodePages::kDevicePageB.data();
  // Calls the helper directly because to_char returns nothing for page B. The space goes to 0x20
  // although 0xA3 and later bytes hold one too.
  EXPECT_BYTES(E::wstr_to_str_table_ex(L"А$ Ж\n", page, -1), bytesOf({0x00, 0xA0, 0x20, 0x06, 0xFD}));
}

TEST(EncodingsTest, FullPageEncoderStopsAtNulOrCount) {
  const wchar_t* page = CodePages::kDevicePageA.data();
  const wchar_t text[] = {L'A', L'\0', L'B', L'\0'};
  EXPECT_BYTES(E::wstr_to_str_table_ex(text, page, -1), "A");
  // A count of 0 or more overrides the NUL: it is encoded as byte 0x00, where page A has U+0000,
  // and the text goes on to "B".
  EXPECT_BYTES(E::wstr_to_str_table_ex(text, page, 3), bytesOf({0x41, 0x00, 0x42}));
  EXPECT_BYTES(E::wstr_to_str_table_ex(text, page, 0), "");
  // A NUL inside the text ends page A output there, as the register reads it.
  EXPECT_BYTES(E::to_char(std::wstring(text, 3), E::DevicePageA), "A");
  // The other pages keep the NUL.
  EXPECT_BYTES(E::to_char(std::wstring(text, 3), E::Cp866), bytesOf({0x41, 0x00, 0x42}));
}

TEST(EncodingsTest, HighHalfHelpers) {
  const wchar_t* cp866 = CodePages::kCp866.data();
  // 0x7F is the last character returned unchanged without a look at the table; 0x80 below is the
  // first that needs one.
  EXPECT_EQ(E::wchar_to_char(L'\x7F', cp866), '\x7F');
  EXPECT_EQ(E::wchar_to_char(L'я', cp866), '\xEF');
  EXPECT_EQ(E::wchar_to_char(L'\x80', cp866), ' ');  // a C1 control is in neither half
  EXPECT_EQ(E::wchar_to_char(L'€', cp866), ' ');
  EXPECT_TEXT(E::str_table_to_wstr(bytesOf({0x41, 0x80, 0xFF}), cp866), std::wstring(L"AА\u00A0"));
}

TEST(EncodingsTest, LookupOfTheBuiltInPagesAgreesWithAPlainScan) {
  // A copy of a table is not recognised as a built-in page, so it goes
  // through the plain first-match scan; both paths must give the same byte.
  std::wstring probes;
  // These ranges take in ASCII, the Cyrillic letters and the symbols of the pages, for example
  // U+20AC, U+2116 and U+25A0, along with many characters that no page has, which must give a
  // space on both paths.
  for (wchar_t c = 0; c < 0x500; ++c) probes.push_back(c);
  for (wchar_t c = 0x2000; c < 0x2600; ++c) probes.push_back(c);
  probes.push_back(static_cast<wchar_t>(0x1F600));

  for (const auto* half : {&CodePages::kCp866, &CodePages::kCp1251}) {
    // Built-in pages are recognised by the address of their data, so equal contents at another
    // address take the scan.
    const CodePages::HighHalf copy = *half;
    for (wchar_t c : probes) {
      EXPECT_EQ(E::wchar_to_char(c, half->data()), E::wchar_to_char(c, copy.data())) << static_cast<int>(c);
    }
  }
  for (const auto* page : {&CodePages::kDevicePageA, &CodePages::kDevicePageB}) {
    const CodePages::FullPage copy = *page;
    for (wchar_t c : probes) {
      // Characters listed twice matter most here: the sorted lookup must pick the lowest byte as
      // the scan does, 0x20 for the space of page A.
      EXPECT_EQ(E::wchar_to_char_ex(c, page->data()), E::wchar_to_char_ex(c, copy.data())) << static_cast<int>(c);
    }
  }
}

}  // namespace
}  // namespace Plix10::Utils
