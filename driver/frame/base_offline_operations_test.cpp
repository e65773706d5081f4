// The base device answers the offline operations itself, with no register
// and no open connection.
#include <gtest/gtest.h>

#include "driver/frame/operation_test_support.h"
#include "driver/frame/test_device_test_util.h"
#include "driver/params/param_enums.h"
#include "driver/params/param_ids.h"

namespace Plix10::FiscalPrinter {
namespace {

using namespace Plix10::Params;
using Testing::OwnedProperties;

// The device is built with a null handle, so the operations called here have to work without an
// owner. The script is declared before the device because the device's initializer uses it.
class BaseOfflineOperationsTest : public ::testing::Test {
 protected:
  Testing::TestScript script;
  Testing::TestFiscalPrinter device{nullptr, Settings(), script};
  OwnedProperties in, out, user;
};

TEST_F(BaseOfflineOperationsTest, AnsweredOnAClosedDevice) {
  ASSERT_FALSE(device.isOpened());
  // The tax is contained in the sum: 100 * 20 / 120 = 16.666..., rounded to 16.67.
  in.integer(LIBPLIX_PARAM_TAX_TYPE, LIBPLIX_TAX_VAT20).real(LIBPLIX_PARAM_SUM, 100.0);
  device.utilCalcTax(in, out, user);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_DOUBLE_EQ(out.values[0]->asDouble(), 16.67);
}

TEST_F(BaseOfflineOperationsTest, TaxArithmeticIsAMemberToo) {
  // The first type gives the same 16.67 as the plain 20% type above; for 10% it is 100 * 10 / 110
  // = 9.0909..., rounded to 9.09.
  EXPECT_EQ(device.calculateTaxSum(LIBPLIX_TAX_VAT120, Utils::Number("100.00")), Utils::Number("16.67"));
  EXPECT_EQ(device.calculateTaxSum(LIBPLIX_TAX_VAT10, Utils::Number("100.00")), Utils::Number("9.09"));
  EXPECT_EQ(device.calculateTaxSum(LIBPLIX_TAX_NO, Utils::Number("100.00")), Utils::Number("0"));
}

TEST_F(BaseOfflineOperationsTest, FormTlvWritesTextsInTheDevicesEncoding) {
  in.text(1085, L"Я");
  device.formTLV(in, out, user);
  ASSERT_EQ(out.size(), 1u);
  // Tag 1085 is 0x043D, written low byte first as 3D 04; then the length 1 as 01 00, then the
  // letter as the single byte 9F.
  EXPECT_BYTES(out.values[0]->asArray(), "3D 04 01 00 9F");  // CP866, the test device's
}

TEST_F(BaseOfflineOperationsTest, OtherOperationsReachTheirUnits) {
  in.integer(LIBPLIX_PARAM_TAG_NUMBER, 1059);
  device.tagInfo(in, out, user);
  ASSERT_EQ(out.size(), 4u);
  EXPECT_EQ(out.values[0]->asString(), L"Предмет расчета");
  // Cleared so that the next size check counts only the next operation's output.
  out.reset();

  in.reset();
  in.bytes(LIBPLIX_PARAM_TAG_VALUE, "10 27").integer(LIBPLIX_PARAM_TAG_TYPE, 6);
  device.utilConvertTagValue(in, out, user);
  ASSERT_EQ(out.size(), 1u);
  // 10 27 read low byte first is 0x2710 = 10000, which comes back as 100.0, so the raw value
  // counts hundredths.
  EXPECT_DOUBLE_EQ(out.values[0]->asDouble(), 100.0);
  out.reset();

  in.reset();
  in.integer(LIBPLIX_PARAM_NOMENCLATURE_TYPE, 4);
  // An error is enough to show that the call reached its unit: 192 for this type here, and 8 for
  // the absent file name below.
  EXPECT_DRIVER_ERROR(device.formNomenclature(in, out, user), 192, L"");

  in.reset();
  EXPECT_DRIVER_ERROR(device.utilContainerVersions(in, out, user), 8,
                      Testing::missingParamText(L"LIBPLIX_PARAM_FILENAME"));
}

TEST_F(BaseOfflineOperationsTest, DeviceWithoutTextsMapsToEmptyObjects) {
  for (const wchar_t* key : {L"GuiParametersMapping", L"PatternParameters"}) {
    // Fresh lists on each pass keep the first key and its answer out of the second check.
    OwnedProperties input, output;
    input.text(LIBPLIX_PARAM_MAPPING_KEY, key);
    device.getSettingMapping(input, output, user);
    ASSERT_EQ(output.size(), 1u);
    EXPECT_EQ(output.values[0]->asString(), L"{}");
  }
}

}  // namespace
}  // namespace Plix10::FiscalPrinter
