/*
 * Calls formBarcode directly with a device whose settings each test fills by hand, so neither an
 * open register nor the component's default settings play a part. The tests cover the type table,
 * the refusal of other types and the reading of the scale and text settings.
 */
#include <gtest/gtest.h>

#include "addin1c/component/component_fixture.h"
#include "addin1c/errors.h"

namespace Quen::Component1C::FiscalPrinter::Testing {
namespace {

class BarcodeTest : public ComponentTest {
 protected:
  Json::Value barcode(const std::string& type, const std::string& value = "123") {
    return object().formBarcode(m_device, type, value);
  }
  Plix1C::Device m_device;
};

// The four scales differ, so a type that reads the wrong scale setting is caught: EAN8 must give 2
// and CODE128 must give 4.
TEST_F(BarcodeTest, EachTypeWithItsDriverNameAndScale) {
  m_device.settings["Ean8BarcodeScale"] = "2";
  m_device.settings["Ean13BarcodeScale"] = "3";
  m_device.settings["LineBarcodeScale"] = "4";
  m_device.settings["QRBarcodeScale"] = "6";
  m_device.settings["PrintBarcodeText"] = "true";
  struct Case {
    const char* type;
    const char* driverType;
    int scale;
  } cases[] = {{"EAN8", "EAN8", 2},      {"EAN13", "EAN13", 3},     {"CODE39", "CODE39", 4}, {"QR", "QR", 6},
               {"EAN128", "GS1_128", 4}, {"CODE128", "CODE128", 4}, {"ITF14", "ITF14", 4}};
  for (const Case& c : cases) {
    Json::Value expected;
    expected["type"] = "barcode";
    expected["barcodeType"] = c.driverType;
    expected["barcode"] = "123";
    expected["scale"] = c.scale;
    expected["printText"] = true;
    // Comparing whole items also catches a member too many.
    EXPECT_EQ(barcode(c.type), expected) << c.type;
  }
  // No value, no member; the driver's own check refuses the item.
  EXPECT_FALSE(barcode("QR", "").isMember("barcode"));
}

// A name in another case, a trailing blank and the driver's own name GS1_128 are all refused.
TEST_F(BarcodeTest, ATypeOutsideTheTableIsError157) {
  for (const char* type : {"qr", "Ean13", "PDF417", "GS1_128", "", "EAN13 "}) {
    try {
      barcode(type);
      // Reached only when no exception was thrown.
      ADD_FAILURE() << type;
    } catch (const Errors::RegularErrorException& e) {
      EXPECT_EQ(e.code(), 157) << type;
      EXPECT_EQ(e.description(), L"Неверный тип штрихкода");
    }
  }
}

// Leading digits count, so "4abc" is 4; text without a number, or one too big for an int, is 0. A
// JSON true reads as the text "true" and so gives 0 as well.
TEST_F(BarcodeTest, ScalesAreReadThroughTheirTextForm) {
  struct Case {
    Json::Value setting;  // null: missing
    int scale;
  } cases[] = {
      {" 4", 4},          {"4abc", 4}, {"+4", 4}, {"-2", -2}, {"abc", 0},         {"", 0},
      {"99999999999", 0}, {5, 5},      {7.0, 7},  {true, 0},  {Json::Value(), 0},
  };
  for (const Case& c : cases) {
    // Removed first, so that the null case does not see the scale of the case before.
    m_device.settings.removeMember("LineBarcodeScale");
    if (!c.setting.isNull()) m_device.settings["LineBarcodeScale"] = c.setting;
    EXPECT_EQ(barcode("CODE128")["scale"], c.scale) << c.setting;
  }
  // The line scale is not the QR code's.
  m_device.settings["LineBarcodeScale"] = "3";
  EXPECT_EQ(barcode("QR")["scale"], 0);
}

// A JSON true passes because its text form is "true"; "True" and "1" do not.
TEST_F(BarcodeTest, TheTextIsPrintedExactlyForTheTextTrue) {
  struct Case {
    Json::Value setting;
    bool printText;
  } cases[] = {{"true", true}, {true, true}, {"True", false}, {"1", false}, {false, false}, {Json::Value(), false}};
  for (const Case& c : cases) {
    m_device.settings.removeMember("PrintBarcodeText");
    if (!c.setting.isNull()) m_device.settings["PrintBarcodeText"] = c.setting;
    EXPECT_EQ(barcode("EAN8")["printText"], c.printText) << c.setting;
  }
}

}  // namespace
}  // namespace Quen::Component1C::FiscalPrinter::Testing
