#include "addin1c/text_conversions.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <gtest/gtest.h>

namespace Quen::Component1C::Utils {
namespace {

// A host allocator that can refuse, and that counts what it hands out.
class CountingMemory : public IMemoryManager {
 public:
  explicit CountingMemory(bool refuse = false) : m_refuse(refuse) {}
  bool AllocMemory(void** memory, unsigned long bytes) override {
    ++requests;
    lastBytes = bytes;
    if (m_refuse || !memory) return false;
    *memory = std::malloc(bytes);
    // Garbage in the block shows whether the terminator is written.
    std::memset(*memory, 0xAB, bytes);
    return true;
  }
  void FreeMemory(void** memory) override {
    std::free(*memory);
    *memory = nullptr;
  }
  int requests = 0;
  unsigned long lastBytes = 0;

 private:
  bool m_refuse;
};

std::string bytes(std::initializer_list<unsigned char> list) { return std::string(list.begin(), list.end()); }

TEST(HostStringsTest, LengthsAndUnitConversions) {
  const unsigned short hello[] = {u'П', u'р', u'и', 0};
  EXPECT_EQ(shortGetLength(hello), 3);
  EXPECT_EQ(shortGetLength(nullptr), 0);
  EXPECT_EQ(shortToWstr(hello, 0), L"При");
  EXPECT_EQ(shortToWstr(hello, 2), L"Пр");
  EXPECT_EQ(shortToWstr(nullptr, 5), L"");
  // Length 0 takes the terminator along.
  EXPECT_EQ(wstrToShort(L"ab", 0), (std::vector<uint16_t>{u'a', u'b', 0}));
  EXPECT_EQ(wstrToShort(L"abc", 2), (std::vector<uint16_t>{u'a', u'b'}));
  // A character beyond the 16-bit range keeps its low 16 bits.
  const wchar_t wide[] = {0x1F600, 0};
  EXPECT_EQ(wstrToShort(wide, 1), (std::vector<uint16_t>{0xF600}));
}

TEST(HostStringsTest, CopiesForTheHost) {
  unsigned int length = 99;
  // Empty: no pointer and no memory asked for.
  CountingMemory memory;
  EXPECT_EQ(wstrToShortAlloc(&memory, L"", &length), nullptr);
  EXPECT_EQ(length, 0u);
  EXPECT_EQ(memory.requests, 0);

  WCHAR_T* copy = wstrToShortAlloc(&memory, L"Да", &length);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(memory.lastBytes, 6u);
  EXPECT_EQ(length, 2u);
  EXPECT_EQ(copy[0], u'Д');
  EXPECT_EQ(copy[1], u'а');
  EXPECT_EQ(copy[2], 0);
  void* block = copy;
  memory.FreeMemory(&block);

  // Without a memory manager the C heap serves: 2n + 2 bytes, terminated.
  std::unique_ptr<WCHAR_T, decltype(&std::free)> heap(wstrToShortAlloc(nullptr, L"abc", nullptr), &std::free);
  ASSERT_NE(heap, nullptr);
  EXPECT_EQ(shortToWstr(heap.get(), 0), L"abc");
}

// The host frees its texts with its own allocator, so a refused allocation
// must not hand over a block from another heap.
TEST(HostStringsTest, RefusedHostAllocationGivesNoText) {
  CountingMemory refusing(true);
  unsigned int length = 99;
  EXPECT_EQ(wstrToShortAlloc(&refusing, L"text", &length), nullptr);
  EXPECT_EQ(length, 0u);
  EXPECT_EQ(refusing.requests, 1);
  tVariant v = wstrToShortAllocTVariant(&refusing, L"text");
  EXPECT_EQ(v.vt, VTYPE_PWSTR);
  EXPECT_EQ(v.pwstrVal, nullptr);
  EXPECT_EQ(v.wstrLen, 0u);
}

TEST(Utf8Test, DecodingStopsAtTheFirstFault) {
  struct Case {
    std::string in;
    std::wstring want;
  };
  const Case kCases[] = {
      {bytes({0xEF, 0xBB, 0xBF}), L"\uFEFF"},              // the mark alone is a character
      {bytes({0xEF, 0xBB, 0xBF, 'a'}), L"a"},              // before text it is skipped
      {bytes({'a', 0xEF, 0xBB, 0xBF, 'b'}), L"a\uFEFFb"},  // elsewhere it stays
      {"ab" + bytes({0xC3}) + "cd", L"ab"},                // cut sequence
      {bytes({'x', 0x80, 'y'}), L"x"},                     // stray continuation byte
      {bytes({'x', 0xC0, 0x80}), L"x"},                    // overlong form
      {bytes({'x', 0xED, 0xA0, 0x80}), L"x"},              // surrogate
      {bytes({'x', 0xF4, 0x90, 0x80, 0x80}), L"x"},        // above U+10FFFF
      {bytes({'x', 0xD0}), L"x"},                          // cut by the end
      {bytes({0xD0, 0x9F}), L"\u041F"},
      {bytes({0xF0, 0x9F, 0x98, 0x80}), L"\U0001F600"},
      {"", L""},
  };
  for (const auto& c : kCases) EXPECT_EQ(utf8ToWstr(c.in), c.want) << c.in;
}

TEST(Utf8Test, EncodingStopsAtTheFirstInvalidCodePoint) {
  std::wstring withSurrogate = L"ab";
  withSurrogate.push_back(static_cast<wchar_t>(0xD800));
  withSurrogate += L"cd";
  EXPECT_EQ(wstrToUtf8(withSurrogate), "ab");
  std::wstring tooLarge = L"a";
  tooLarge.push_back(static_cast<wchar_t>(0x110000));
  EXPECT_EQ(wstrToUtf8(tooLarge), "a");
  EXPECT_EQ(wstrToUtf8(L"Чек №1 \U0001F600"), "Чек №1 \xF0\x9F\x98\x80");
}

// Where the wide character is 16 bits, each unit stands alone: a pair ends
// the text and a decoded character keeps its low 16 bits.
TEST(Utf8Test, SixteenBitUnitsFollowTheirOwnRules) {
  EXPECT_EQ(wideToUtf8<char16_t>(u"Да"), "Да");
  EXPECT_EQ(wideToUtf8<char16_t>(u"a\U0001F600b"), "a");
  EXPECT_EQ(utf8ToWide<char16_t>("\xF0\x9F\x98\x80"), std::u16string(1, static_cast<char16_t>(0xF600)));
  EXPECT_EQ(utf8ToWide<char16_t>(bytes({0xEF, 0xBB, 0xBF, 'a'})), u"a");
  EXPECT_EQ(utf8ToWide<char16_t>("ab\xC3"), u"ab");
}

TEST(Cp866Test, KnownCharactersAndSpaces) {
  struct Case {
    wchar_t in;
    unsigned char want;
  };
  const Case kCases[] = {{0x0410, 0x80}, {0x0401, 0xF0}, {0x2116, 0xFC}, {0x00A0, 0xFF},
                         {0x20AC, 0x20}, {L'A', 'A'},    {0x043F, 0xAF}, {0x0440, 0xE0}};
  for (const auto& c : kCases)
    EXPECT_EQ(static_cast<unsigned char>(wchar_to_char(c.in, kCp866Table)), c.want)
        << std::hex << static_cast<int>(c.in);
  std::wstring withZero(L"a\0b", 3);
  EXPECT_EQ(wstrToCP866(withZero), std::string("a\0b", 3));
}

// The whole upper half against Python's own code page 866.
TEST(Cp866Test, TableMatchesThePublishedCodePage) {
  const char* script =
      "python3 -c \"import sys; sys.stdout.write(' '.join(str(ord(c)) for c in "
      "bytes(range(128, 256)).decode('cp866')))\"";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(script, "r"), pclose);
  ASSERT_TRUE(pipe);
  for (int i = 0; i < 128; ++i) {
    unsigned long codePoint = 0;
    ASSERT_EQ(std::fscanf(pipe.get(), "%lu", &codePoint), 1) << i;
    EXPECT_EQ(static_cast<unsigned long>(kCp866Table[i]), codePoint) << "byte " << 0x80 + i;
  }
}

}  // namespace
}  // namespace Quen::Component1C::Utils
