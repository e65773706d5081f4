// The settings form and the pattern's registers as front ends read them
// through the C interface, against the simulated register: the model's own
// form, the form merged with the pattern the register publishes, and the
// second open that takes the pattern from the cache.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "driver/capi/libplix10.h"
#include "driver/platform/os_files.h"
#include "tests/p5/model_register_fixture.h"

namespace {

// Publishes this small pattern in the register model, opens the handle and compares the JSON text
// that libplix_util_mapping gives for the settings form and for the pattern's registers. The
// pattern travels from publish through libplix_open, which downloads it or takes it from a cache
// file, to mapping, which reads the result. Setting 700 and register 5 are what the tests look
// for, so a change here must be repeated in the expected strings. The cache file is removed around
// each test.
const char* const kPattern = R"j({"id": 3,
  "settings": [{"name": "Уровень", "number": 700, "address": 40, "group": 3,
                "param": {"type": "int", "ui": "spinbox", "var": {"min": 1, "max": 9}}}],
  "registers": [{"name": "Счетчик", "address": 1, "number": 5, "type": "int"}]})j";

class SettingsMapping : public P5Test::ModelRegisterTest {
 protected:
  // Asks for the length with a null buffer first, then fetches the text into a buffer of that
  // size. A length of zero or less still gets one zeroed character, so the result is an empty
  // string and not a read past the end.
  std::wstring mapping(const wchar_t* key) {
    libplix_set_param_str(handle, LIBPLIX_PARAM_MAPPING_KEY, key);
    EXPECT_EQ(libplix_util_mapping(handle), 0) << errorText();
    const int size = libplix_get_param_str(handle, LIBPLIX_PARAM_MAPPING_VALUE, nullptr, 0);
    std::vector<wchar_t> text(size > 0 ? size : 1);
    libplix_get_param_str(handle, LIBPLIX_PARAM_MAPPING_VALUE, text.data(), static_cast<int>(text.size()));
    return text.data();
  }
  // The cache outlives the test program: a file left by an earlier run
  // would hide the download.
  void SetUp() override {
    ModelRegisterTest::SetUp();
    // Has to come before the test's libplix_open, which would otherwise find the file and ask the
    // register for no parts.
    removeCachedPattern();
  }
  void TearDown() override {
    ModelRegisterTest::TearDown();
    removeCachedPattern();
  }
  static void removeCachedPattern() {
    const std::string folder = Plix10::Utils::OSUtils::scriptsParamsDirectory().text();
    // The file name is the pattern's identifier in hex, the bytes 0x51 0x7E set in publish, so the
    // two must change together. An empty folder is skipped because the path would then point into
    // the working directory. Removing a file that does not exist is no error.
    if (!folder.empty()) std::filesystem::remove(std::filesystem::path(folder) / "517E");
  }
  void publish(bool withIdentifier) {
    model.with([&](P5Sim::RegisterState& state) {
      state.settingsPattern.text = kPattern;
      if (withIdentifier) state.settingsPattern.identifier = P5Sim::Bytes{0x51, 0x7E};
    });
  }
  // How many parts of the pattern the model has been asked for since the test began; a count that
  // stays the same across an open shows that nothing was downloaded.
  size_t partsAsked() const { return model.state().settingsPattern.offsetsAsked.size(); }
};

TEST_F(SettingsMapping, WithoutPatternTheModelsOwnFormAndNoRegisters) {
  configure(57);
  ASSERT_EQ(libplix_open(handle), 0) << errorText();
  const std::wstring form = mapping(L"GuiParametersMapping");
  // Searching backwards from position 0 can match only at the start, so this is a prefix test.
  ASSERT_EQ(form.rfind(L"[{\"parameters\":[", 0), 0u) << form.substr(0, 80);
  size_t sections = 0;
  for (size_t at = form.find(L"\"section\":"); at != std::wstring::npos; at = form.find(L"\"section\":", at + 1))
    ++sections;
  EXPECT_EQ(sections, 28u);
  EXPECT_NE(form.find(L"\"number\":46,"), std::wstring::npos);
  // With no pattern the registers are an empty array, not an error.
  EXPECT_EQ(mapping(L"PatternParameters"), L"[]");
}

TEST_F(SettingsMapping, ThePublishedPatternIsMergedAndCachedForTheNextOpen) {
  publish(true);
  configure(57);
  ASSERT_EQ(libplix_open(handle), 0) << errorText();
  EXPECT_EQ(partsAsked(), 2u);
  const std::wstring form = mapping(L"GuiParametersMapping");
  // The nested limits come out flat: var with min 1 and max 9 becomes two fields beside the name.
  // The pattern's address, group and ui do not appear in this entry.
  EXPECT_NE(form.find(L"{\"fromPattern\":true,\"is_cliche\":false,\"max\":9,\"min\":1,\"name\":\"Уровень\","
                      L"\"number\":700,\"type\":\"int\"}"),
            std::wstring::npos);
  // Setting 46 is in the same model's form when no pattern is published, so its absence here shows
  // that the merge leaves it out.
  EXPECT_EQ(form.find(L"\"number\":46,"), std::wstring::npos) << "the register's own settings follow the pattern";
  EXPECT_EQ(mapping(L"PatternParameters"), L"[{\"name\":\"Счетчик\",\"number\":5,\"type\":\"int\"}]");
  ASSERT_EQ(libplix_close(handle), 0);

  ASSERT_EQ(libplix_open(handle), 0) << errorText();
  EXPECT_EQ(partsAsked(), 2u) << "the second open reads the cache";
  EXPECT_EQ(mapping(L"GuiParametersMapping"), form);
}

// The two answers are independent: a model with no form gives an empty object, yet the registers
// still come from the published pattern.
TEST_F(SettingsMapping, AModelWithoutTablesHasNoForm) {
  publish(false);
  configure(72);
  ASSERT_EQ(libplix_open(handle), 0) << errorText();
  EXPECT_EQ(mapping(L"GuiParametersMapping"), L"{}");
  EXPECT_EQ(mapping(L"PatternParameters"), L"[{\"name\":\"Счетчик\",\"number\":5,\"type\":\"int\"}]");
}

}  // namespace
