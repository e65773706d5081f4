/*
 * Runs PrintTextDocument against the scripted driver and checks both the one task it sends and the
 * cases in which nothing may be sent. Larger packages are read from test data files, the short
 * ones stand in the tests. One test skips the XML input and calls processNonFiscalDoc() directly,
 * to try device settings that the normal path does not offer.
 */
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include "addin1c/component/device_method_fixture.h"

namespace Quen::Component1C::FiscalPrinter::Testing {
namespace {

// Reads in binary mode, so the text stays byte for byte what the log is later compared with. A
// missing file is reported with EXPECT, since gtest's ASSERT macros cannot be used in a function
// that returns a value, and an empty string is returned.
std::string textDocumentPackage(const char* file) {
  const char* root = std::getenv("PLIX_SOURCE_DIR");
  std::ifstream in(std::string(root ? root : ".") + "/addin1c/component/testdata/" + file, std::ios::binary);
  EXPECT_TRUE(in) << file;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class TextDocumentTest : public DeviceMethodTest {
 protected:
  // Only the log reached the driver.
  bool driverUntouched() const {
    // The recorded calls are strings that begin with the function's name, so this compares only
    // the start.
    for (const auto& call : m_fake.calls())
      if (call.rfind("log_write", 0) != 0) return false;
    return true;
  }
};

TEST_F(TextDocumentTest, LinesAndBarcodesInTheirOrderAsOneTask) {
  const std::string xml = textDocumentPackage("text_document.xml");
  Json::Value answer = run(L"PrintTextDocument", args({xml}));
  EXPECT_TRUE(answer[0].asBool());
  EXPECT_EQ(lastError(), std::make_pair(0, std::string("Ошибок нет")));
  // The component's defaults: the footer printed, scales 1 and 5, no barcode text.
  ASSERT_EQ(tasks().size(), 1u);
  // A line with no text keeps its place as an item without the text member, and the GS1_128 item
  // without a value lacks its barcode member in the same way.
  EXPECT_EQ(tasks()[0], parseJson(R"({"type":"nonFiscal","printFooter":true,"items":[
      {"type":"text","text":"ООО \"Ромашка\""},
      {"type":"text"},
      {"type":"barcode","barcodeType":"EAN13","barcode":"4600051000057","scale":1,"printText":false},
      {"type":"text"},
      {"type":"barcode","barcodeType":"QR","barcode":"https://example.ru/чек","scale":5,"printText":false},
      {"type":"barcode","barcodeType":"GS1_128","scale":1,"printText":false},
      {"type":"text","text":"  Спасибо за покупку!  "}]})"));
  EXPECT_EQ(m_fake.countCalls("process_json"), 1);
  EXPECT_TRUE(logHas("1C|2|ВходныеПараметры - [" + xml + "]"));
}

TEST_F(TextDocumentTest, ABadBarcodeTypePrintsNoneOfTheLines) {
  Json::Value answer = run(L"PrintTextDocument", args({textDocumentPackage("text_document_bad_barcode.xml")}));
  EXPECT_FALSE(answer[0].asBool());
  EXPECT_EQ(lastError(), std::make_pair(157, std::string("Неверный тип штрихкода")));
  // The good lines of the package must not have been sent either, which holds as long as all items
  // are converted before the task is run.
  EXPECT_TRUE(driverUntouched());
}

TEST_F(TextDocumentTest, StructureChecksComeBeforeTheDriver) {
  // Document must be the root, so wrapping it in CheckPackage hides it, and names are
  // case-sensitive, so "positions" does not count. A barcode without a type is refused like one
  // with a wrong type.
  struct Case {
    const char* xml;
    int code;
    const char* text;
  } cases[] = {
      {"", 999, "Ошибка разбора XML"},
      {"<Document><Positions>", 999, "Ошибка разбора XML"},
      {"<CheckPackage><Document><Positions/></Document></CheckPackage>", 501, "Не найден тег \"Document\""},
      {"<Document/>", 501, "Не найден тег \"Positions\""},
      {"<Document><positions><TextString Text=\"a\"/></positions></Document>", 501, "Не найден тег \"Positions\""},
      {"<Document><Positions><Barcode ValueBase64=\"MTIz\"/></Positions></Document>", 157, "Неверный тип штрихкода"},
  };
  for (const Case& c : cases) {
    m_fake.reset();
    EXPECT_FALSE(run(L"PrintTextDocument", args({c.xml}))[0].asBool()) << c.xml;
    EXPECT_EQ(lastError(), std::make_pair(c.code, std::string(c.text))) << c.xml;
    EXPECT_TRUE(driverUntouched()) << c.xml;
  }
  // An unknown device is refused before its textDocumentPackage is read.
  m_id = "99";
  // The package itself is valid, so the refusal can only come from the identifier.
  EXPECT_FALSE(run(L"PrintTextDocument", args({"<Document><Positions/></Document>"}))[0].asBool());
  EXPECT_EQ(lastError(), std::make_pair(15, std::string("Устройство не найдено")));
}

TEST_F(TextDocumentTest, TheDriversRefusalReaches1C) {
  fail("process_json", 501, L"Поле \"items\" отсутствует");
  // The unknown element is skipped without an error. That leaves no items, and the member is
  // dropped from the task, which still goes to the driver and is refused there.
  EXPECT_FALSE(run(L"PrintTextDocument", args({"<Document><Positions><Other/></Positions></Document>"}))[0].asBool());
  EXPECT_EQ(lastError(), std::make_pair(501, std::string("Поле \"items\" отсутствует")));
  ASSERT_EQ(tasks().size(), 1u);
  EXPECT_EQ(tasks()[0], parseJson(R"({"type":"nonFiscal","printFooter":true})"));
}

// A missing setting counts as false, so the footer printed by default comes from the settings a
// device is opened with.
TEST_F(TextDocumentTest, TheFooterIsPrintedExactlyForTheTextTrue) {
  tinyxml2::XMLDocument document;
  document.Parse(R"(<Positions><TextString Text="a"/></Positions>)");
  struct Case {
    Json::Value setting;  // null: missing
    bool printFooter;
  } cases[] = {{"true", true}, {true, true}, {"True", false}, {"1", false}, {Json::Value(), false}};
  for (const Case& c : cases) {
    m_fake.reset();
    // This is a copy, so changing its settings leaves the opened device as it was.
    Plix1C::Device device = object().device(Utils::utf8ToWstr(m_id));
    device.settings.removeMember("PrintNonFiscalFooter");
    // Assigning the null would create the member; skipping it keeps the setting really missing.
    if (!c.setting.isNull()) device.settings["PrintNonFiscalFooter"] = c.setting;
    object().processNonFiscalDoc(device, document.FirstChildElement("Positions"));
    ASSERT_EQ(tasks().size(), 1u);
    EXPECT_EQ(tasks()[0]["printFooter"], c.printFooter) << c.setting;
  }
  // What 1C sets reaches a device opened after it.
  setParameter("PrintNonFiscalFooter", "True");
  // Later calls must address the newly opened device, because the earlier one keeps its old
  // settings.
  m_id = open();
  m_fake.reset();
  EXPECT_TRUE(run(L"PrintTextDocument", args({"<Document><Positions/></Document>"}))[0].asBool());
  EXPECT_EQ(tasks()[0]["printFooter"], false);
}

TEST_F(TextDocumentTest, ABarcodeThatIsNotUtf8CannotCutTheTask) {
  // "//5B" decodes to 0xFF 0xFE 'A'.
  EXPECT_TRUE(run(L"PrintTextDocument",
                  args({R"(<Document><Positions><Barcode Type="CODE128" ValueBase64="//5B"/><TextString Text="после"/>)"
                        "</Positions></Document>"}))[0]
                  .asBool());
  ASSERT_EQ(tasks().size(), 1u);
  const Json::Value task = tasks()[0];
  // Each invalid byte becomes one U+FFFD, the bytes EF BF BD. The literal is split because "A"
  // would otherwise be read as a further hex digit of \xBD.
  EXPECT_EQ(task["items"][0]["barcode"],
            "\xEF\xBF\xBD\xEF\xBF\xBD"
            "A");
  EXPECT_EQ(task["items"][1], parseJson(R"({"type":"text","text":"после"})"));
  EXPECT_EQ(task["printFooter"], true);
  EXPECT_EQ(task["type"], "nonFiscal");
}

}  // namespace
}  // namespace Quen::Component1C::FiscalPrinter::Testing
