// The items module: the combined print of a QR code with text beside it,
// byte for byte, the printing steps of each element kind and a position's
// registration, through tasks and scripts on the recording register.
#include <string>

#include <gtest/gtest.h>

#include "driver/scripts/document_tasks_test_util.h"

namespace Plix10::FiscalPrinter::Tasks::Testing {
namespace {

class ItemsModule : public DocumentTaskTest {
 protected:
  // A non-fiscal document of the one element.
  std::wstring printAlone(const std::wstring& element) {
    return runTask(L"{\"type\":\"nonFiscal\",\"items\":[" + element + L"]}");
  }
};

// Each record: tag and length as 16-bit little-endian numbers, then the value;
// numbers drop their high zero bytes, texts go in the register's code page.
TEST_F(ItemsModule, CombinedPrintBytesWorkedOutByHand) {
  struct Case {
    const wchar_t* element;
    const char* bytes;
  };
  const Case kCases[] = {
      // Text right of the code (mode 1), scale 4, the first line's font
      // differs from the all-ones start and is written as 0; no alignment.
      {L"{\"type\":\"barcode\",\"barcode\":\"AB\",\"barcodeType\":\"QR\",\"overlay\":[{\"type\":\"text\",\"text\":"
       L"\"Hi\"}]}",
       "00 00 1E 00 "
       "01 00 01 00 01 "
       "02 00 04 00 06 02 00 04 "
       "03 00 02 00 41 42 "
       "05 00 01 00 00 "
       "04 00 02 00 48 69"},
      // Code left (mode 0), scale 6. The second line repeats font and
      // alignment and writes neither; the third drops the double width, so
      // its running font is 2 while the written one is 0 for the missing font.
      {L"{\"type\":\"barcode\",\"barcode\":\"Q\",\"barcodeType\":\"QR\",\"alignment\":\"left\",\"scale\":6,\"overlay\":"
       L"["
       L"{\"type\":\"text\",\"text\":\"A\",\"font\":2,\"doubleWidth\":true,\"alignment\":\"right\"},"
       L"{\"type\":\"text\",\"text\":\"B\",\"font\":2,\"doubleWidth\":true,\"alignment\":\"right\"},"
       L"{\"type\":\"text\",\"text\":\"Ж\",\"alignment\":\"left\"}]}",
       "00 00 35 00 "
       "01 00 01 00 00 "
       "02 00 04 00 06 02 00 06 "
       "03 00 01 00 51 "
       "05 00 01 00 82 06 00 01 00 08 04 00 01 00 41 "
       "04 00 01 00 42 "
       "05 00 01 00 00 06 00 01 00 10 04 00 01 00 86"},
      // Double height alone with font 1; "center" writes alignment 0.
      {L"{\"type\":\"barcode\",\"barcode\":\"Z\",\"barcodeType\":\"QR\",\"alignment\":\"right\",\"overlay\":["
       L"{\"type\":\"text\",\"text\":\"x\",\"font\":1,\"doubleHeight\":true,\"alignment\":\"center\"}]}",
       "00 00 21 00 "
       "01 00 01 00 01 "
       "02 00 04 00 06 02 00 04 "
       "03 00 01 00 5A "
       "05 00 01 00 41 06 00 01 00 00 04 00 01 00 78"},
  };
  for (const Case& c : kCases) {
    device.recorder.clear();
    EXPECT_EQ(printAlone(c.element), L"0: ") << c.element;
    EXPECT_EQ(bytesOf("callScript", LIBPLIX_PARAM_USER_SCRIPT_PARAMETER), c.bytes) << c.element;
    ASSERT_EQ(callsOf("callScript").size(), 1u);
    EXPECT_EQ(callsOf("callScript")[0].inputValue(LIBPLIX_PARAM_USER_SCRIPT_ID)->asString(), L"1006");
    EXPECT_EQ(callsOf("callScript")[0].inputValue(LIBPLIX_PARAM_DEFER), nullptr);
    EXPECT_TRUE(callsOf("printText").empty());
    EXPECT_TRUE(callsOf("printBarcode").empty());
  }
}

// Without an overlay the template gets one blank line. The module also names
// the deferral after a receipt's positions, which the C interface has not.
TEST_F(ItemsModule, CombinedPrintWithoutOverlayAndDeferred) {
  EXPECT_EQ(
      script(L"var i = require('plix10_items');"
             L"return [i.executeBarcode1006({barcode: 'AB', scale: 200}, 2).error, i.LIBPLIX_DEFER_AFTER_POSITIONS];"),
      L"0: [0,10]");
  EXPECT_EQ(bytesOf("callScript", LIBPLIX_PARAM_USER_SCRIPT_PARAMETER),
            "00 00 18 00 01 00 01 00 01 02 00 04 00 06 02 00 C8 03 00 02 00 41 42 04 00 01 00 20");
  EXPECT_EQ(callsOf("callScript")[0].inputValue(LIBPLIX_PARAM_DEFER)->asInteger(), 2u);
}

// The records' values may hold 631 bytes and no more; past that the
// non-fiscal document is cancelled and the limit reported as a field fault.
TEST_F(ItemsModule, CombinedPrintLimitCancelsTheDocument) {
  // 26 bytes of records besides the code and the line's text.
  auto element = [](size_t text) {
    return L"{\"type\":\"barcode\",\"barcode\":\"" + std::wstring(400, L'q') +
           L"\",\"barcodeType\":\"QR\",\"overlay\":[{\"type\":\"text\",\"text\":\"" + std::wstring(text, L't') +
           L"\"}]}";
  };
  EXPECT_EQ(printAlone(element(205)), L"0: ");
  EXPECT_EQ(bytesOf("callScript", LIBPLIX_PARAM_USER_SCRIPT_PARAMETER).substr(0, 11), "00 00 77 02");

  device.recorder.clear();
  EXPECT_EQ(printAlone(element(206)), L"501: Некорректное значение поля \"превышение\" (631 байт)");
  EXPECT_TRUE(callsOf("callScript").empty());
  EXPECT_TRUE(callsOf("endNonFiscalDocument").empty());
  EXPECT_TRUE(calledInOrder({"beginNonFiscalDocument", "formTLV", "cancelReceipt"}));
  EXPECT_EQ(registerOperations().back(), "cancelReceipt");
}

// A value the parameter setter refuses ends the task as the script failure
// it is, but not before the open document is cancelled.
TEST_F(ItemsModule, RefusedValueCancelsTheDocumentToo) {
  const std::wstring answer = printAlone(L"{\"type\":\"text\",\"text\":\"a\",\"storeInJournal\":{\"x\":1}}");
  EXPECT_EQ(answer.substr(0, 5), L"503: ") << answer;
  EXPECT_TRUE(callsOf("printText").empty());
  EXPECT_TRUE(calledInOrder({"beginNonFiscalDocument", "cancelReceipt"}));
  EXPECT_EQ(registerOperations().back(), "cancelReceipt");
}

// A barcode printed through the template is checked further: a QR code of
// at most 400 characters, and so each overlay text.
TEST_F(ItemsModule, CombinedPrintChecks) {
  const std::wstring qr = L"{\"type\":\"barcode\",\"barcodeType\":\"QR\",\"barcode\":\"";
  const struct {
    std::wstring element;
    const wchar_t* want;
  } kCases[] = {
      {L"{\"type\":\"barcode\",\"barcode\":\"1\",\"barcodeType\":\"EAN13\",\"overlay\":[{\"type\":\"text\",\"text\":"
       L"\"a\"}]}",
       L"501: Некорректное значение поля \"items[0].barcodeType\" (EAN13)"},
      {qr + std::wstring(401, L'q') + L"\",\"overlay\":[{\"type\":\"text\",\"text\":\"a\"}]}",
       L"501: Некорректное значение поля \"items[0].barcode\" (длина > 400 символов)"},
      {qr + L"q\",\"overlay\":[{\"type\":\"text\",\"text\":\"a\"},{\"type\":\"text\",\"text\":\"" +
           std::wstring(401, L't') + L"\"}]}",
       L"501: Некорректное значение поля \"items[0].overlay[1].text\" (длина > 400 символов)"},
      {qr + L"q\",\"alignment\":\"center\",\"overlay\":[{\"type\":\"text\",\"text\":\"a\"}]}",
       L"501: Некорректное значение поля \"items[0].alignment\" (center)"},
  };
  for (const auto& c : kCases) EXPECT_EQ(printAlone(c.element), c.want) << c.element;
  for (const std::string& operation : registerOperations()) EXPECT_EQ(operation, "queryDeviceData");
}

// A register without templates prints the overlay as deferred texts and the
// barcode itself, of any type.
TEST_F(ItemsModule, OverlayWithoutTemplatesPrintsTextsThenTheBarcode) {
  withoutTemplates();
  EXPECT_EQ(printAlone(
                L"{\"type\":\"barcode\",\"barcode\":\"4600000000008\",\"barcodeType\":\"EAN13\",\"overlay\":["
                L"{\"type\":\"text\",\"text\":\"one\"},{\"type\":\"text\",\"text\":\"two\",\"alignment\":\"right\"}]}"),
            L"0: ");
  EXPECT_TRUE(callsOf("callScript").empty());
  EXPECT_EQ(inputsOf("printText", 0),
            sets({{LIBPLIX_PARAM_DEFER, "3"}, {LIBPLIX_PARAM_TEXT, "one"}, {LIBPLIX_PARAM_ALIGNMENT, "0"}}));
  EXPECT_EQ(inputsOf("printText", 1),
            sets({{LIBPLIX_PARAM_DEFER, "3"}, {LIBPLIX_PARAM_TEXT, "two"}, {LIBPLIX_PARAM_ALIGNMENT, "2"}}));
  EXPECT_EQ(inputsOf("printBarcode"), sets({{LIBPLIX_PARAM_BARCODE, "4600000000008"},
                                            {LIBPLIX_PARAM_BARCODE_TYPE, "1"},
                                            {LIBPLIX_PARAM_ALIGNMENT, "1"}}));
}

// Each element kind's parameters in their order, with the default alignments
// and the empty values left out.
TEST_F(ItemsModule, ElementSteps) {
  withoutTemplates();
  EXPECT_EQ(printAlone(L"{\"type\":\"text\",\"text\":\"\",\"wrap\":\"words\",\"font\":2,\"doubleWidth\":false}"),
            L"0: ");
  EXPECT_EQ(inputsOf("printText"), sets({{LIBPLIX_PARAM_ALIGNMENT, "0"},
                                         {LIBPLIX_PARAM_TEXT_WRAP, "1"},
                                         {LIBPLIX_PARAM_FONT, "2"},
                                         {LIBPLIX_PARAM_FONT_DOUBLE_WIDTH, "0"}}));
  device.recorder.clear();
  EXPECT_EQ(
      printAlone(L"{\"type\":\"barcode\",\"barcode\":\"\",\"barcodeType\":\"CODE39_EXTENDED\",\"alignment\":\"left\","
                 L"\"scale\":3,\"height\":50,\"printText\":true,\"storeInJournal\":true}"),
      L"0: ");
  EXPECT_EQ(inputsOf("printBarcode"), sets({{LIBPLIX_PARAM_BARCODE, ""},
                                            {LIBPLIX_PARAM_BARCODE_TYPE, "14"},
                                            {LIBPLIX_PARAM_ALIGNMENT, "0"},
                                            {LIBPLIX_PARAM_SCALE, "3"},
                                            {LIBPLIX_PARAM_HEIGHT, "50"},
                                            {LIBPLIX_PARAM_BARCODE_PRINT_TEXT, "1"},
                                            {LIBPLIX_PARAM_STORE_IN_JOURNAL, "1"}}));
  device.recorder.clear();
  EXPECT_EQ(printAlone(L"{\"type\":\"pictureFromMemory\",\"pictureNumber\":4}"), L"0: ");
  EXPECT_EQ(inputsOf("printPictureByNumber"),
            sets({{LIBPLIX_PARAM_PICTURE_NUMBER, "4"}, {LIBPLIX_PARAM_ALIGNMENT, "1"}}));
  device.recorder.clear();
  EXPECT_EQ(printAlone(L"{\"type\":\"pixels\",\"pixels\":\"AQL/\",\"width\":24,\"scale\":50,\"alignment\":\"right\"}"),
            L"0: ");
  EXPECT_EQ(inputsOf("printPixelBuffer"), sets({{LIBPLIX_PARAM_PIXEL_BUFFER, "[01 02 FF]"},
                                                {LIBPLIX_PARAM_WIDTH, "24"},
                                                {LIBPLIX_PARAM_SCALE_PERCENT, "50"},
                                                {LIBPLIX_PARAM_ALIGNMENT, "2"}}));
  // Elements of other kinds are neither checked nor printed.
  device.recorder.clear();
  EXPECT_EQ(printAlone(L"{\"type\":\"line\",\"width\":\"wide\"}"), L"0: ");
  EXPECT_EQ(registerOperations(), (std::vector<std::string>{"cancelReceipt", "enableAutoCliche",
                                                            "beginNonFiscalDocument", "endNonFiscalDocument"}));
}

TEST_F(ItemsModule, AttributesWrittenIntoTheDocument) {
  EXPECT_EQ(script(L"var i = require('plix10_items');"
                   L"return [i.executeUserAttribute({name: 'N', value: 'V', print: false}).error,"
                   L"        i.executeAdditionalAttribute({value: 'A'}).error];"),
            L"0: [0,0]");
  EXPECT_EQ(registerOperations(), (std::vector<std::string>{"formTLV", "writeFNAttributes", "writeFNAttributes"}));
  EXPECT_EQ(inputsOf("formTLV"), sets({{1085, "N"}, {1086, "V"}}));
  EXPECT_EQ(inputsOf("writeFNAttributes", 0), sets({{1084, "[3D 04 01 00 4E 3E 04 01 00 56]", false}}));
  EXPECT_EQ(inputsOf("writeFNAttributes", 1), sets({{1192, "A"}}));
}

// Every composite value is formed before the registration's own parameters,
// since each driver call takes the parameters set before it.
TEST_F(ItemsModule, PositionFormsItsValuesFirstThenRegisters) {
  ffd(LIBPLIX_FFD_1_2);
  EXPECT_EQ(
      script(L"return require('plix10_items').executePosition({name: 'M', price: 10.5, quantity: 2, amount: 21,"
             L" infoDiscountAmount: 1, department: 3, measurementUnit: 'kilogram', piece: true,"
             L" paymentMethod: 'fullPayment', paymentObject: '33 marked', tax: {type: 'vat20'},"
             L" imcParams: {imc: 'not base64!', imcType: 'imcShort', itemEstimatedStatus: 2, imcModeProcessing: 0,"
             L"  itemFractionalAmount: '1/2', itemInfoCheckResult: {imcCheckFlag: true, imcCheckResult: true,"
             L"  imcStatusInfo: false, imcEstimatedStatusCorrect: true, ecrStandAloneFlag: false}},"
             L" agentInfo: {agents: ['payingAgent', 'attorney'], agentsPrint: false,"
             L"  payingAgent: {operation: 'op', phones: ['+7']}},"
             L" supplierInfo: {name: 'S', vatin: '7700', phones: ['+8'], supplierPrint: false},"
             L" additionalAttribute: 'add', additionalAttributePrint: false, exciseSum: 0.5, countryCode: '643',"
             L" customsDeclaration: 'D', industryInfo: [{fois: '030', number: '1'}],"
             L" productCodes: {ean13: '46'}, ucUserParam3: 7, customParameters: [{id: 1100, value: 'c'}],"
             L" positionForm: 'onlyElectronic'}).error;"),
      L"0: 0");
  EXPECT_EQ(registerOperations(),
            (std::vector<std::string>{"queryFNData", "formTLV", "formTLV", "formTLV", "registration"}));
  EXPECT_EQ(inputsOf("formTLV", 0), sets({{1044, "op"}, {1073, "+7"}}));
  EXPECT_EQ(inputsOf("formTLV", 1), sets({{1225, "S"}, {1171, "+8"}}));
  EXPECT_EQ(inputsOf("formTLV", 2), sets({{1262, "030"}, {1264, "1"}}));
  EXPECT_EQ(inputsOf("registration"), sets({{1302, "46"},
                                            {LIBPLIX_PARAM_MARKING_CODE, "not base64!"},
                                            {LIBPLIX_PARAM_MARKING_CODE_TYPE, "1"},
                                            {LIBPLIX_PARAM_MARKING_FRACTIONAL_QUANTITY, "1/2"},
                                            {LIBPLIX_PARAM_MARKING_CODE_STATUS, "2"},
                                            {LIBPLIX_PARAM_MARKING_PROCESSING_MODE, "0"},
                                            {LIBPLIX_PARAM_MARKING_CODE_ONLINE_VALIDATION_RESULT, "11"},
                                            {1222, "20", false},
                                            {1226, "7700"},
                                            {1223, "[14 04 02 00 6F 70 31 04 02 00 2B 37]"},
                                            {1224, "[C9 04 01 00 53 93 04 02 00 2B 38]", false},
                                            {2108, "11"},
                                            {1260, "[EE 04 03 00 30 33 30 F0 04 01 00 31]"},
                                            {1229, "0.5"},
                                            {1230, "643"},
                                            {1231, "D"},
                                            {1191, "add", false},
                                            {LIBPLIX_PARAM_COMMODITY_NAME, "M"},
                                            {LIBPLIX_PARAM_PRICE, "10.5"},
                                            {LIBPLIX_PARAM_QUANTITY, "2"},
                                            {LIBPLIX_PARAM_POSITION_SUM, "21"},
                                            {LIBPLIX_PARAM_INFO_DISCOUNT_SUM, "1"},
                                            {LIBPLIX_PARAM_DEPARTMENT, "3"},
                                            {LIBPLIX_PARAM_TAX_TYPE, "7"},
                                            {LIBPLIX_PARAM_USE_ONLY_TAX_TYPE, "1"},
                                            {LIBPLIX_PARAM_COMMODITY_PIECE, "1"},
                                            {1214, "4"},
                                            {1212, "33"},
                                            {LIBPLIX_PARAM_REGISTRATION_POSITION_FORM, "1"}}) +
                                          " u3=7 u1100=c");
}

// The format branches and the first marking branch that applies.
TEST_F(ItemsModule, PositionBranches) {
  struct Case {
    unsigned ffd;
    const wchar_t* fields;
    std::string sets;  // the registration's inputs besides price, quantity and sum
  };
  const std::string basics =
      sets({{LIBPLIX_PARAM_PRICE, "1"}, {LIBPLIX_PARAM_QUANTITY, "1"}, {LIBPLIX_PARAM_POSITION_SUM, "1"}});
  const Case kCases[] = {
      {LIBPLIX_FFD_1_1, L"measurementUnit: 'kilogram', productCodes: {codes: ['x']}", sets({{1197, "kilogram"}})},
      {LIBPLIX_FFD_1_2, L"measurementUnit: '11 kg', productCodes: {codes: ['x', 'y']}",
       sets({{LIBPLIX_PARAM_PRODUCT_CODE, "x"}, {LIBPLIX_PARAM_PRODUCT_CODE, "y"}, {2108, "11"}})},
      {LIBPLIX_FFD_1_2, L"tax: {type: '10', sum: 1.5}",
       sets({{LIBPLIX_PARAM_TAX_TYPE, "2"}, {LIBPLIX_PARAM_USE_ONLY_TAX_TYPE, "0"}, {LIBPLIX_PARAM_TAX_SUM, "1.5"}})},
      // A marking code before format 1.2 wins over the later kinds.
      {LIBPLIX_FFD_1_1,
       L"markingCode: {mark: 'AQI=', type: 'egais30'}, imcParams: {imc: 'x'}, nomenclatureCode: 'AQI='",
       sets({{LIBPLIX_PARAM_MARKING_CODE, "[01 02]"}, {LIBPLIX_PARAM_MARKING_CODE_TYPE, "2"}})},
      // A valid Base64 code goes as its bytes; a number for the type sets none.
      {LIBPLIX_FFD_1_2, L"imcParams: {imc: 'AQI=', imcType: 3, imcBarcode: 'AwQ='}, nomenclatureCode: 'AQI='",
       sets({{LIBPLIX_PARAM_MARKING_CODE, "[01 02]"}, {LIBPLIX_PARAM_MARKING_PRODUCT_ID, "[03 04]"}})},
      {LIBPLIX_FFD_1_1, L"nomenclatureCode: 'AQI='", sets({{1162, "[01 02]"}})},
  };
  for (const Case& c : kCases) {
    device.recorder.clear();
    ffd(c.ffd);
    EXPECT_EQ(script(L"return require('plix10_items').executePosition({price: 1, quantity: 1, amount: 1, " +
                     std::wstring(c.fields) + L"}).error;"),
              L"0: 0")
        << c.fields;
    const std::string inputs = inputsOf("registration");
    const std::string expected =
        c.sets.rfind(std::to_string(LIBPLIX_PARAM_TAX_TYPE), 0) == 0 ? basics + " " + c.sets : c.sets + " " + basics;
    EXPECT_EQ(inputs, expected) << c.fields;
  }
}

// Driver failures end the position before its registration; a code that is
// not Base64 where nothing checks it is a script failure.
TEST_F(ItemsModule, PositionFailures) {
  answers[fn(LIBPLIX_FNDT_FFD_VERSIONS)] = {failure(LIBPLIX_ERROR_FN_QUERY_INTERRUPTED)};
  EXPECT_EQ(script(L"return require('plix10_items').executePosition({price: 1, quantity: 1, amount: 1}).error;"),
            L"0: " + std::to_wstring(LIBPLIX_ERROR_FN_QUERY_INTERRUPTED));
  ffd(LIBPLIX_FFD_1_2);
  answers["formNomenclature"] = {failure(LIBPLIX_ERROR_INVALID_PARAM)};
  EXPECT_EQ(script(L"return require('plix10_items').executePosition({price: 1, quantity: 1, amount: 1,"
                   L" nomenclatureCode: {type: 'shoes', gtin: '1', serial: '2'}}).error;"),
            L"0: " + std::to_wstring(LIBPLIX_ERROR_INVALID_PARAM));
  EXPECT_EQ(
      inputsOf("formNomenclature"),
      sets({{LIBPLIX_PARAM_NOMENCLATURE_TYPE, "3"}, {LIBPLIX_PARAM_GTIN, "1"}, {LIBPLIX_PARAM_SERIAL_NUMBER, "2"}}));
  EXPECT_TRUE(callsOf("registration").empty());
  const std::wstring thrown = script(
      L"return require('plix10_items').executePosition({price: 1, quantity: 1, amount: 1,"
      L" markingCode: {mark: '%%%'}}).error;");
  EXPECT_NE(thrown.substr(0, 3), L"0: ") << thrown;
  EXPECT_TRUE(callsOf("registration").empty());
}

// The nomenclature utility runs with the composite values, before the
// product codes of format 1.2, which it would otherwise take with it.
TEST_F(ItemsModule, NomenclatureCodeFormedBeforeProductCodes) {
  ffd(LIBPLIX_FFD_1_2);
  answers["formNomenclature"] = {outputs(
      {std::make_shared<Utils::ArrayProperty>(LIBPLIX_PARAM_TAG_VALUE, Utils::CmdBuf(std::vector<uint8_t>{9, 8}))})};
  EXPECT_EQ(script(L"return require('plix10_items').executePosition({price: 1, quantity: 1, amount: 1,"
                   L" productCodes: {ean8: '1'}, nomenclatureCode: {type: 'furs', serial: 'S'}}).error;"),
            L"0: 0");
  EXPECT_EQ(inputsOf("formNomenclature"),
            sets({{LIBPLIX_PARAM_NOMENCLATURE_TYPE, "0"}, {LIBPLIX_PARAM_SERIAL_NUMBER, "S"}}));
  EXPECT_EQ(inputsOf("registration").substr(0, 19), sets({{1301, "1"}, {1162, "[09 08]"}}));
}

// Pre-items are deferred before the document and stop at the first failure;
// post-items exist only where the cliché is switched by hand.
TEST_F(ItemsModule, PreAndPostItems) {
  withoutTemplates();
  answers["printPictureByNumber"] = {failure(LIBPLIX_ERROR_NOT_SUPPORTED)};
  const std::wstring items =
      L"[{\"type\":\"text\",\"text\":\"a\"},{\"type\":\"userAttribute\"},"
      L"{\"type\":\"pictureFromMemory\",\"pictureNumber\":1},{\"type\":\"text\",\"text\":\"b\"}]";
  EXPECT_EQ(script(L"return require('plix10_items').executePreItems(" + items + L").error;"),
            L"0: " + std::to_wstring(LIBPLIX_ERROR_NOT_SUPPORTED));
  EXPECT_EQ(registerOperations(), (std::vector<std::string>{"printText", "printPictureByNumber"}));
  EXPECT_EQ(callsOf("printText")[0].inputValue(LIBPLIX_PARAM_DEFER)->asInteger(), 1u);

  answers.erase("printPictureByNumber");
  const std::wstring post = L"return require('plix10_items').executePostItems(";
  struct Case {
    bool manualCliche;
    const wchar_t* items;
    std::vector<std::string> operations;
  };
  const Case kCases[] = {
      {false, L"[{\"type\":\"text\",\"text\":\"a\"}]", {"readModelFlags"}},
      {true, L"[]", {"readModelFlags", "enableAutoCliche"}},
      {true, L"[{\"type\":\"text\",\"text\":\"a\"}]", {"readModelFlags", "printText", "disableAutoCliche"}},
  };
  for (const Case& c : kCases) {
    device.recorder.clear();
    answers["readModelFlags"] = {outputs({flag(LIBPLIX_PARAM_CAP_MANUAL_CLICHE_CONTROL, c.manualCliche)})};
    EXPECT_EQ(script(post + c.items + L").error;"), L"0: 0") << c.items;
    EXPECT_EQ(registerOperations(), c.operations) << c.items;
  }
  EXPECT_EQ(callsOf("printText")[0].inputValue(LIBPLIX_PARAM_DEFER)->asInteger(), 2u);
}

}  // namespace
}  // namespace Plix10::FiscalPrinter::Tasks::Testing
