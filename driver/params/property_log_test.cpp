/*
 * Checks the exact log text that propertyLogValue gives for a table of parameter values. Rows pair
 * a value and an operation name with the expected text, and between them take the routes through
 * the function: the password cut-off, the shared enumeration ids, the firmware shift, the masking
 * of quoted text and the plain printable text. The fixture fills the name tables first, because
 * the expected constant names come from them.
 */
#include "driver/params/property_log.h"

#include <memory>

#include <gtest/gtest.h>

#include "driver/params/array_property.h"
#include "driver/params/enum_names.h"
#include "driver/params/param_ids.h"
#include "driver/params/property_names.h"

namespace Plix10::Params {
namespace {

using namespace Plix10::Utils;

class PropertyLogTest : public ::testing::Test {
 protected:
  // GoogleTest calls this before each test body. Calling it again costs little for the parameter
  // names, since initPropertyNames returns at once when its table is already published.
  void SetUp() override {
    FiscalPrinter::initPropertyNames();
    FiscalPrinter::initEnumNames();
  }
};

// A value whose integer reading fails: the name lookup is dropped.
class Throwing : public IntegerProperty {
 public:
  using IntegerProperty::IntegerProperty;
  // The throw happens inside the try block of propertyLogValue, before findEnumName is reached, so
  // the catch takes it and the printable text is returned instead. Only the integer reading is
  // broken, which is why the row for this class still expects 1.
  uint32_t asInteger() const override { throw std::runtime_error("broken"); }
};

TEST_F(PropertyLogTest, ValueTexts) {
  struct Case {
    const char* what;
    std::shared_ptr<Property> value;
    const char* method;
    const wchar_t* text;
  };
  // In hexadecimal 171 is AB and 255 is FF; the 1 shows that a byte below 16 keeps its leading
  // zero, giving 01 AB FF.
  const uint8_t three[] = {1, 171, 255};
  // For flashFirmware the lookup key is the value plus 1000 while the number shown stays the
  // value: 2 is looked up as 1002 and shown as (2), and 1 finds no name at 1001 and falls back to
  // plain 1. The method name is compared exactly, so a capital letter or an extra character turns
  // the shift off. The value 4294967295 becomes key -1, finds no name and prints unsigned. A word
  // reads as 0 and takes the name of 0. The password rows expect no quotes either, as the function
  // returns before adding them.
  const Case kCases[] = {
      {"alignment", std::make_shared<IntegerProperty>(LIBPLIX_PARAM_ALIGNMENT, 1), "printText",
       L"LIBPLIX_ALIGNMENT_CENTER (1)"},
      {"tax", std::make_shared<IntegerProperty>(LIBPLIX_PARAM_TAX_TYPE, 7), "registration", L"LIBPLIX_TAX_VAT20 (7)"},
      {"marking 256", std::make_shared<IntegerProperty>(LIBPLIX_PARAM_MARKING_CODE_TYPE, 256), "x",
       L"LIBPLIX_MCT12_AUTO (256)"},
      {"alias ffd", std::make_shared<IntegerProperty>(LIBPLIX_PARAM_DEVICE_FFD_VERSION, 105), "x",
       L"LIBPLIX_FFD_1_0_5 (105)"},
      {"alias fn ffd", std::make_shared<IntegerProperty>(LIBPLIX_PARAM_FN_FFD_VERSION, 110), "x",
       L"LIBPLIX_FFD_1_1 (110)"},
      {"alias device min ffd", std::make_shared<IntegerProperty>(LIBPLIX_PARAM_DEVICE_MIN_FFD_VERSION, 105), "x",
       L"LIBPLIX_FFD_1_0_5 (105)"},
      {"alias device max ffd", std::make_shared<IntegerProperty>(LIBPLIX_PARAM_DEVICE_MAX_FFD_VERSION, 120), "x",
       L"LIBPLIX_FFD_1_2 (120)"},
      {"alias fn max ffd", std::make_shared<IntegerProperty>(LIBPLIX_PARAM_FN_MAX_FFD_VERSION, 120), "x",
       L"LIBPLIX_FFD_1_2 (120)"},
      {"alias 1209", std::make_shared<IntegerProperty>(1209, 120), "x", L"LIBPLIX_FFD_1_2 (120)"},
      {"alias 1055", std::make_shared<IntegerProperty>(1055, 2), "x", L"LIBPLIX_TT_USN_INCOME (2)"},
      {"alias 1222", std::make_shared<IntegerProperty>(1222, 4), "x", L"LIBPLIX_AT_PAYING_AGENT (4)"},
      {"alias uc layer 2", std::make_shared<IntegerProperty>(LIBPLIX_PARAM_UC_LAYER_2, 4), "x",
       L"LIBPLIX_UCL_PRODUCT_TYPE (4)"},
      {"alias uc layer 3", std::make_shared<IntegerProperty>(LIBPLIX_PARAM_UC_LAYER_3, 4), "x",
       L"LIBPLIX_UCL_PRODUCT_TYPE (4)"},
      {"alias uc layer 4", std::make_shared<IntegerProperty>(LIBPLIX_PARAM_UC_LAYER_4, 4), "x",
       L"LIBPLIX_UCL_PRODUCT_TYPE (4)"},
      {"flash 0", std::make_shared<IntegerProperty>(LIBPLIX_PARAM_DATA_TYPE, 0), "flashFirmware",
       L"LIBPLIX_FWT_FIRMWARE (0)"},
      {"flash 2", std::make_shared<IntegerProperty>(LIBPLIX_PARAM_DATA_TYPE, 2), "flashFirmware",
       L"LIBPLIX_FWT_SCRIPTS (2)"},
      {"flash 1", std::make_shared<IntegerProperty>(LIBPLIX_PARAM_DATA_TYPE, 1), "flashFirmware", L"1"},
      {"no flash 2", std::make_shared<IntegerProperty>(LIBPLIX_PARAM_DATA_TYPE, 2), "queryDeviceData",
       L"LIBPLIX_DT_UNIT_VERSION (2)"},
      {"flash alignment", std::make_shared<IntegerProperty>(LIBPLIX_PARAM_ALIGNMENT, 1), "flashFirmware", L"1"},
      {"flash case", std::make_shared<IntegerProperty>(LIBPLIX_PARAM_DATA_TYPE, 2), "FlashFirmware",
       L"LIBPLIX_DT_UNIT_VERSION (2)"},
      {"flash length", std::make_shared<IntegerProperty>(LIBPLIX_PARAM_DATA_TYPE, 2), "flashFirmware2",
       L"LIBPLIX_DT_UNIT_VERSION (2)"},
      {"no row", std::make_shared<IntegerProperty>(LIBPLIX_PARAM_RECEIPT_TYPE, 3), "x", L"3"},
      {"max", std::make_shared<IntegerProperty>(LIBPLIX_PARAM_ALIGNMENT, 4294967295u), "x", L"4294967295"},
      {"string 2", std::make_shared<StringProperty>(LIBPLIX_PARAM_ALIGNMENT, L"2"), "x",
       L"LIBPLIX_ALIGNMENT_RIGHT (2)"},
      {"string word", std::make_shared<StringProperty>(LIBPLIX_PARAM_ALIGNMENT, L"word"), "x",
       L"LIBPLIX_ALIGNMENT_LEFT (0)"},
      {"bool", std::make_shared<BoolProperty>(LIBPLIX_PARAM_ALIGNMENT, true), "x", L"LIBPLIX_ALIGNMENT_CENTER (1)"},
      {"text", std::make_shared<StringProperty>(LIBPLIX_PARAM_TEXT, L"abc"), "x", L"\"abc\""},
      {"cyrillic", std::make_shared<StringProperty>(LIBPLIX_PARAM_COMMODITY_NAME, L"Товар №1"), "x", L"\"Товар №1\""},
      {"password in a text", std::make_shared<StringProperty>(LIBPLIX_PARAM_TEXT, LR"({"UserPassword":"1"})"), "x",
       LR"("{"UserPassword":""}")"},
      {"bool plain", std::make_shared<BoolProperty>(LIBPLIX_PARAM_FONT_DOUBLE_WIDTH, false), "x", L"false"},
      {"bytes", std::make_shared<ArrayProperty>(LIBPLIX_PARAM_COMMAND_BUFFER, three, 3), "x", L"01 AB FF"},
      {"empty bytes", std::make_shared<ArrayProperty>(LIBPLIX_PARAM_COMMAND_BUFFER, nullptr, 0), "x", L""},
      {"date", std::make_shared<DateTimeProperty>(LIBPLIX_PARAM_DATE_TIME, 0), "x", L"1970.01.01 00:00:00"},
      {"double", std::make_shared<DoubleProperty>(LIBPLIX_PARAM_PRICE, 73.15), "x", L"73.15"},
      {"password", std::make_shared<StringProperty>(LIBPLIX_PARAM_USER_PASSWORD, L"30"), "x", L""},
      {"user password", std::make_shared<StringProperty>(LIBPLIX_PARAM_USER_PASSWORD, L"30", true, true), "x", L""},
      {"throwing", std::make_shared<Throwing>(LIBPLIX_PARAM_ALIGNMENT, 1), "x", L"1"},
  };
  // EXPECT_EQ carries on after a mismatch, so one run reports every failing row, and the label
  // says which one it was.
  for (const Case& c : kCases) EXPECT_EQ(propertyLogValue(*c.value, c.method), c.text) << c.what;

  std::vector<uint8_t> many(200, 0x11);
  const std::wstring text = propertyLogValue(ArrayProperty(LIBPLIX_PARAM_COMMAND_BUFFER, many.data(), 200), "x");
  // The log shows 128 of the 200 bytes: two digits each with a space between make 128 * 3 - 1 =
  // 383 characters, and the ending adds 4, so 387. All 200 bytes would need 599.
  EXPECT_EQ(text.size(), 128u * 3 - 1 + 4);
  EXPECT_EQ(text.substr(text.size() - 4), L" ...");
  // The count is exact, so a row added to or removed from the enumeration names has to be matched
  // here.
  EXPECT_EQ(enumNameRowCount(), 394u);  // nothing was added by the lookups
}

}  // namespace
}  // namespace Plix10::Params
