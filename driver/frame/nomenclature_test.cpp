/*
 * Checks formNomenclature from parameters to bytes: the GTIN kinds, the fur mark and the refused
 * inputs. Each case fills fresh OwnedProperties lists, which are emptied when they go out of
 * scope. A success is compared as a single output array with hexadecimal text, a failure by its
 * error code and description. The failure cases also hold the rule that a refused input adds
 * nothing to the output.
 */
#include "driver/frame/nomenclature.h"

#include <gtest/gtest.h>

#include "driver/frame/operation_test_support.h"
#include "driver/params/param_enums.h"
#include "driver/params/param_ids.h"

namespace Plix10::FiscalPrinter {
namespace {

using namespace Plix10::Params;
using Testing::OwnedProperties;

constexpr const wchar_t* kGtin = L"04601234567894";  // 4 601 234 567 894

TEST(Nomenclature, GtinKinds) {
  struct Case {
    int type;
    const wchar_t* serial;
    const char* expected;
  };
  // The expected texts start with 44 4D, the letters DM, then the six GTIN bytes. Tobacco serials
  // are filled with spaces (20) to 13 bytes: abc gets ten, an empty one thirteen, and the 14
  // letters A to N stay uncut. Shoes and medicines get no filling, and Ж becomes the single CP866
  // byte 86.
  const Case kCases[] = {
      {LIBPLIX_NT_SHOES, L"abc", "44 4D 04 2F 4E F3 B2 D6 61 62 63"},
      {LIBPLIX_NT_MEDICINES, L"abc", "44 4D 04 2F 4E F3 B2 D6 61 62 63"},
      {LIBPLIX_NT_TOBACCO, L"abc", "44 4D 04 2F 4E F3 B2 D6 61 62 63 20 20 20 20 20 20 20 20 20 20"},
      {LIBPLIX_NT_TOBACCO, L"", "44 4D 04 2F 4E F3 B2 D6 20 20 20 20 20 20 20 20 20 20 20 20 20"},
      {LIBPLIX_NT_TOBACCO, L"ABCDEFGHIJKLMN", "44 4D 04 2F 4E F3 B2 D6 41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E"},
      {LIBPLIX_NT_SHOES, L"", "44 4D 04 2F 4E F3 B2 D6"},
      {LIBPLIX_NT_SHOES, L"Ж", "44 4D 04 2F 4E F3 B2 D6 86"},
  };
  for (const Case& c : kCases) {
    OwnedProperties input, output;
    input.integer(LIBPLIX_PARAM_NOMENCLATURE_TYPE, c.type)
        .text(LIBPLIX_PARAM_GTIN, kGtin)
        .text(LIBPLIX_PARAM_SERIAL_NUMBER, c.serial);
    formNomenclature(input, output);
    // ASSERT, because values[0] is read next.
    ASSERT_EQ(output.size(), 1u);
    EXPECT_EQ(output.values[0]->id(), LIBPLIX_PARAM_TAG_VALUE);
    EXPECT_BYTES(output.values[0]->asArray(), c.expected) << c.type;
  }
}

// The GTIN here is not a number, yet the call succeeds, because the fur branch does not look at
// it. The expected bytes are 52 46, the letters RF, and then the 20 characters of the mark.
TEST(Nomenclature, FurMark) {
  OwnedProperties input, output;
  input.integer(LIBPLIX_PARAM_NOMENCLATURE_TYPE, LIBPLIX_NT_FURS)
      .text(LIBPLIX_PARAM_GTIN, L"not a gtin")
      .text(LIBPLIX_PARAM_SERIAL_NUMBER, L"RU-123456-ABC1234567");
  formNomenclature(input, output);
  ASSERT_EQ(output.size(), 1u);
  EXPECT_BYTES(output.values[0]->asArray(), "52 46 52 55 2D 31 32 33 34 35 36 2D 41 42 43 31 32 33 34 35 36 37");
}

// Some cases fix the order of the checks as well: with type 3 and neither serial number nor GTIN,
// the error must name the serial number.
TEST(Nomenclature, Failures) {
  struct Case {
    const char* name;
    std::function<void(OwnedProperties&)> fill;
    int code;
    std::wstring description;
  };
  const Case kCases[] = {
      {"no type", [](OwnedProperties& p) { p.text(LIBPLIX_PARAM_GTIN, kGtin).text(LIBPLIX_PARAM_SERIAL_NUMBER, L"a"); },
       8, Testing::missingParamText(L"LIBPLIX_PARAM_NOMENCLATURE_TYPE")},
      {"fur mark of 19",
       [](OwnedProperties& p) {
         p.integer(LIBPLIX_PARAM_NOMENCLATURE_TYPE, 0).text(LIBPLIX_PARAM_SERIAL_NUMBER, std::wstring(19, L'A'));
       },
       87, L"Длина КиЗ не равна 20 символам"},
      {"fur mark of 21",
       [](OwnedProperties& p) {
         p.integer(LIBPLIX_PARAM_NOMENCLATURE_TYPE, 0).text(LIBPLIX_PARAM_SERIAL_NUMBER, std::wstring(21, L'A'));
       },
       87, L"Длина КиЗ не равна 20 символам"},
      {"fur without mark", [](OwnedProperties& p) { p.integer(LIBPLIX_PARAM_NOMENCLATURE_TYPE, 0); }, 8,
       Testing::missingParamText(L"LIBPLIX_PARAM_SERIAL_NUMBER")},
      {"type 4 with valid inputs",
       [](OwnedProperties& p) {
         // 4 is the first type past shoes. The other inputs are valid, so only the type can cause
         // error 192.
         p.integer(LIBPLIX_PARAM_NOMENCLATURE_TYPE, 4)
             .text(LIBPLIX_PARAM_GTIN, kGtin)
             .text(LIBPLIX_PARAM_SERIAL_NUMBER, L"a");
       },
       192, L""},
      {"negative type",
       [](OwnedProperties& p) { p.integer(LIBPLIX_PARAM_NOMENCLATURE_TYPE, static_cast<uint32_t>(-1)); }, 192, L""},
      {"no serial and no gtin", [](OwnedProperties& p) { p.integer(LIBPLIX_PARAM_NOMENCLATURE_TYPE, 3); }, 8,
       Testing::missingParamText(L"LIBPLIX_PARAM_SERIAL_NUMBER")},
      {"no gtin",
       [](OwnedProperties& p) {
         // With the serial number present, the check moves on to the missing GTIN.
         p.integer(LIBPLIX_PARAM_NOMENCLATURE_TYPE, 3).text(LIBPLIX_PARAM_SERIAL_NUMBER, L"a");
       },
       8, Testing::missingParamText(L"LIBPLIX_PARAM_GTIN")},
      {"gtin of 13",
       [](OwnedProperties& p) {
         // Thirteen digits pass the digit test and fail on the length.
         p.integer(LIBPLIX_PARAM_NOMENCLATURE_TYPE, 3)
             .text(LIBPLIX_PARAM_GTIN, L"4601234567894")
             .text(LIBPLIX_PARAM_SERIAL_NUMBER, L"a");
       },
       193, L"Длина GTIN не равна 14 символам"},
      {"gtin with a letter",
       [](OwnedProperties& p) {
         // Fourteen characters, so the length is right and only the letter is refused.
         p.integer(LIBPLIX_PARAM_NOMENCLATURE_TYPE, 3)
             .text(LIBPLIX_PARAM_GTIN, L"0460123456789A")
             .text(LIBPLIX_PARAM_SERIAL_NUMBER, L"a");
       },
       193, L"GTIN не число"},
      {"empty gtin",
       [](OwnedProperties& p) {
         // An empty GTIN breaks both rules; the digit test comes first and decides the message.
         p.integer(LIBPLIX_PARAM_NOMENCLATURE_TYPE, 2)
             .text(LIBPLIX_PARAM_GTIN, L"")
             .text(LIBPLIX_PARAM_SERIAL_NUMBER, L"a");
       },
       193, L"GTIN не число"},
  };
  for (const Case& c : kCases) {
    // Adds the case's name to a failure message, since the checks below are shared by the whole
    // table.
    SCOPED_TRACE(c.name);
    OwnedProperties input, output;
    c.fill(input);
    EXPECT_DRIVER_ERROR(formNomenclature(input, output), c.code, c.description);
    EXPECT_TRUE(output.empty());
  }
}

}  // namespace
}  // namespace Plix10::FiscalPrinter
