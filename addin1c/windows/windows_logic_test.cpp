/*
 * Runs the registry, locale and application-data logic against fakes, so no Windows call is
 * needed. Each fake implements one seam: a test sets what the system would answer, passes the fake
 * to the function and checks the result. The registry and locale fakes also record what they were
 * asked, which shows the number of reads, the closing of the key and the locale names passed on.
 */
#include <cstring>
#include <deque>

#include <gtest/gtest.h>

#include "addin1c/windows/app_data_home.h"
#include "addin1c/windows/driver_folder.h"
#include "addin1c/windows/thread_locale.h"

namespace Quen::Component1C::Windows {
namespace {

// A registry holding one value, answering reads as the system does: the
// bytes that fit, or "more data" with the size needed. Like the system it
// writes a terminator only when one is stored and fits.
class FakeRegistry : public RegistrySeam {
 public:
  bool keyExists = true;
  bool valueExists = true;
  bool storedWithTerminator = true;
  std::wstring value;
  std::vector<uint32_t> offeredBytes;
  int opens = 0, closes = 0;

  bool openDriverKey() override {
    ++opens;
    return keyExists;
  }
  Status readInstallDir(void* buffer, uint32_t* bytes) override {
    // Recorded before *bytes is overwritten with the size needed or written, so the list holds the
    // room offered at each read.
    offeredBytes.push_back(*bytes);
    if (!valueExists) return Status::Failed;
    std::wstring stored = value;
    // A stored terminator counts towards the size: 255 characters fill the first 256-character
    // read exactly, while 256 need 257 and so a second read.
    if (storedWithTerminator) stored.push_back(L'\0');
    uint32_t needed = static_cast<uint32_t>(stored.size() * sizeof(wchar_t));
    if (needed > *bytes) {
      *bytes = needed;
      return Status::MoreData;
    }
    // The rest of the buffer is left untouched, so the reader cannot count on a terminator from
    // here.
    std::memcpy(buffer, stored.data(), needed);
    *bytes = needed;
    return Status::Ok;
  }
  void closeDriverKey() override { ++closes; }
};

TEST(WindowsDriverFolderTest, InstallDirReads) {
  struct Case {
    std::wstring value;
    bool terminator;
    std::wstring want;
    size_t reads;
  };
  const Case kCases[] = {
      {L"C:\\Quen\\Driver", true, L"C:\\Quen\\Driver\\bin", 1},
      {L"C:\\Quen\\Driver\\", true, L"C:\\Quen\\Driver\\\\bin", 1},  // the backslash is kept
      {std::wstring(255, L'a'), true, std::wstring(255, L'a') + L"\\bin", 1},
      {std::wstring(256, L'b'), true, std::wstring(256, L'b') + L"\\bin", 2},
      {std::wstring(300, L'c'), true, std::wstring(300, L'c') + L"\\bin", 2},
      // Stored without a terminator: exactly the buffer's size, and longer.
      {std::wstring(256, L'd'), false, std::wstring(256, L'd') + L"\\bin", 1},
      {std::wstring(400, L'e'), false, std::wstring(400, L'e') + L"\\bin", 2},
      {L"", true, L"\\bin", 1},
  };
  for (const auto& c : kCases) {
    FakeRegistry registry;
    registry.value = c.value;
    registry.storedWithTerminator = c.terminator;
    EXPECT_EQ(mainDriverPathFromRegistry(registry), c.want) << c.value.size();
    // Stops the test on a mismatch, because the next line indexes the first read.
    ASSERT_EQ(registry.offeredBytes.size(), c.reads) << c.value.size();
    EXPECT_EQ(registry.offeredBytes[0], 256 * sizeof(wchar_t));
    EXPECT_EQ(registry.closes, 1);
  }
}

TEST(WindowsDriverFolderTest, ValueWithTextAfterItsTerminator) {
  FakeRegistry registry;
  // The explicit length of 13 (6 + 1 + 6) keeps the text behind the zero; built from the bare
  // literal, the string would end at "C:\One".
  registry.value = std::wstring(L"C:\\One\0C:\\Two", 13);
  EXPECT_EQ(mainDriverPathFromRegistry(registry), L"C:\\One\\bin");
}

TEST(WindowsDriverFolderTest, MissingKeyOrValueGivesNoFolder) {
  FakeRegistry noKey;
  noKey.keyExists = false;
  EXPECT_EQ(mainDriverPathFromRegistry(noKey), L"");
  // A key that failed to open must not be closed.
  EXPECT_EQ(noKey.closes, 0);
  FakeRegistry noValue;
  noValue.valueExists = false;
  EXPECT_EQ(mainDriverPathFromRegistry(noValue), L"");
  EXPECT_EQ(noValue.closes, 1);  // the opened key is closed again
}

class FakeLocale : public LocaleSeam {
 public:
  explicit FakeLocale(uint32_t lcid) : m_lcid(lcid) {}
  void setRuntimeLocale(const std::wstring& name) override { names.push_back(name); }
  uint32_t threadLocale() override { return m_lcid; }
  std::vector<std::wstring> names;

 private:
  uint32_t m_lcid;
};

// The locale name passed and the thread's language disagree in the first two checks, so following
// the name would fail both. The starting flag is also the opposite of the expected one, which
// shows it is worked out anew.
TEST(WindowsLocaleTest, ThreadLanguageDecides) {
  constexpr uint32_t kRussian = 0x0419, kEnglish = 0x0409;
  const WCHAR_T english[] = {u'e', u'n', u'_', u'U', u'S', 0};
  const WCHAR_T russian[] = {u'r', u'u', u'_', u'R', u'U', 0};
  FakeLocale russianThread(kRussian);
  EXPECT_TRUE(russianAfterSetLocale(russianThread, false, english));
  ASSERT_EQ(russianThread.names.size(), 1u);
  EXPECT_EQ(russianThread.names[0], L"en_US");
  FakeLocale englishThread(kEnglish);
  EXPECT_FALSE(russianAfterSetLocale(englishThread, true, russian));
  // Only the primary language counts: a sublanguage above it changes nothing.
  FakeLocale russianSublanguage(0x0819);
  // 0x0819 & 0x3FF leaves 0x19, the same primary language as 0x0419.
  EXPECT_TRUE(russianAfterSetLocale(russianSublanguage, false, russian));
  // No name: the flag stays and the run time's locale is untouched.
  EXPECT_TRUE(russianAfterSetLocale(englishThread, true, nullptr));
  // The thread is Russian, yet the false flag stays, so the thread's language is not consulted
  // without a name.
  EXPECT_FALSE(russianAfterSetLocale(russianThread, false, nullptr));
  EXPECT_EQ(russianThread.names.size(), 1u);
}

class FakeAppData : public AppDataSeam {
 public:
  // Unset stands for a system that names no folder.
  std::optional<std::wstring> folder;
  std::optional<std::wstring> applicationDataFolder() override { return folder; }
};

TEST(WindowsHomeTest, ApplicationDataFolder) {
  FakeAppData appData;
  appData.folder = L"C:\\Users\\u\\AppData\\Roaming";
  EXPECT_EQ(homeDirectoryFromAppData(appData), L"C:\\Users\\u\\AppData\\Roaming\\Quen\\vkd10\\");
  // Seven characters and three zeros, kept by the explicit length of 10.
  appData.folder = std::wstring(L"C:\\Data\0\0\0", 10);  // the rest of the system's buffer
  EXPECT_EQ(homeDirectoryFromAppData(appData), L"C:\\Data\\Quen\\vkd10\\");
  appData.folder.reset();
  EXPECT_EQ(homeDirectoryFromAppData(appData), L"");
}

}  // namespace
}  // namespace Quen::Component1C::Windows
