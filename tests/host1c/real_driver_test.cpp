// The add-in library over the tree's own driver library, with the simulated
// register on a local TCP port standing for the cash register.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <json/json.h>
#include <tinyxml2.h>

#include "addin1c/component/plix10_1c.h"
#include "addin1c/text_conversions.h"
#include "tests/host1c/addin_host.h"
#include "tools/p5sim/register.h"
#include "tools/p5sim/command_layer.h"
#include "tools/p5sim/register_model.h"
#include "tools/p5sim/tcp_server.h"

namespace Host1C {
namespace {

namespace fs = std::filesystem;

// A driver install folder whose lib/ holds the built driver library.
std::string installFolder() {
  const char* root = std::getenv("PLIX_TEST_TMP");
  fs::path folder = fs::path(root && *root ? root : fs::temp_directory_path().string()) /
                    ("host1c-real-" + std::to_string(::getpid()));
  fs::remove_all(folder);
  fs::create_directories(folder / "lib");
  fs::create_symlink(PLIX_REAL_DRIVER_FILE, folder / "lib" / "libplix10.so");
  return folder.string();
}

class RealDriver : public ::testing::Test {
 protected:
  void SetUp() override {
    model.attach(layer);
    port = server.start(0);
    ASSERT_GT(port, 0);
    folder = installFolder();
    setenv("PLIX10_INSTALL_DIR", folder.c_str(), 1);
    ASSERT_TRUE(library.loaded()) << library.error();
    getClassObject = reinterpret_cast<decltype(&ClGetClassObject)>(library.symbol("ClGetClassObject"));
    destroyObject = reinterpret_cast<decltype(&ClDestroyObject)>(library.symbol("ClDestroyObject"));
    callAsFunc = reinterpret_cast<decltype(&ClCallAsFunc)>(library.symbol("ClCallAsFunc"));
    ASSERT_EQ(getClassObject(L"QUEN_KKT_1C_V10_X", &component), 1);
  }
  void TearDown() override {
    if (component) destroyObject(&component);
    fs::remove_all(folder);
  }
  Json::Value call(long method, const std::wstring& params, long count) {
    std::vector<wchar_t> out(PLIX10_1C_RESULT_CHARS + 1, L'\0');
    callAsFunc(component, method, out.data(), params.c_str(), count);
    std::string text = Quen::Component1C::Utils::wstrToUtf8(out.data());
    Json::Value parsed;
    Json::CharReaderBuilder builder;
    std::string errors;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    reader->parse(text.data(), text.data() + text.size(), &parsed, &errors);
    return parsed;
  }

  P5Sim::Register reg;
  P5Sim::RegisterModel model;
  P5Sim::CommandLayer layer{reg};
  P5Sim::TcpServer server{reg};
  int port = 0;
  std::string folder;
  AddInLibrary library{PLIX_ADDIN_LIBRARY};
  decltype(&ClGetClassObject) getClassObject = nullptr;
  decltype(&ClDestroyObject) destroyObject = nullptr;
  decltype(&ClCallAsFunc) callAsFunc = nullptr;
  void* component = nullptr;
};

TEST_F(RealDriver, DescribesTheDriverShowsItsDefaultsAndConnectsTheRegister) {
  std::string description = call(1, L"[\"\"]", 1)[1].asString();
  EXPECT_NE(description.find("MainDriverInstalled=\"true\""), std::string::npos) << description;
  EXPECT_EQ(description.find("DriverVersion=\"\""), std::string::npos) << description;
  std::string form = call(3, L"[\"\"]", 1)[1].asString();
  EXPECT_NE(form.find("Name=\"Model\""), std::string::npos);
  EXPECT_NE(form.find("ChoiceList"), std::string::npos);

  for (const std::wstring& setting : {L"[\"Port\", \"2\"]", L"[\"IPAddress\", \"127.0.0.1\"]", L"[\"Model\", \"500\"]"})
    EXPECT_TRUE(call(4, setting, 2)[0].asBool());
  EXPECT_TRUE(call(4, L"[\"IPPort\", " + std::to_wstring(port) + L"]", 2)[0].asBool());

  Json::Value open = call(5, L"[\"\"]", 1);
  Json::Value error = call(2, L"[\"\"]", 1);
  if (open[0].asBool()) {
    EXPECT_EQ(open[1].asString(), "QUEN_KKT_1C_V10_X#0");
    EXPECT_TRUE(call(6, L"[\"QUEN_KKT_1C_V10_X#0\"]", 1)[0].asBool()) << call(2, L"[\"\"]", 1)[1].asString();
  } else {
    // A query the driver cannot answer yet ends Open with the driver's own
    // code, never the component's 999.
    EXPECT_NE(error[0].asInt(), 999) << error[1].asString();
    EXPECT_NE(error[0].asInt(), 0);
  }
  Json::Value test = call(7, L"[\"\", \"\"]", 2);
  std::string described = test[1].asString();
  if (test[0].asBool())
    EXPECT_NE(described.find("версия: "), std::string::npos) << described;
  else
    EXPECT_EQ(described.rfind("[", 0), 0u) << described;
}

}  // namespace
}  // namespace Host1C

namespace Host1C {
namespace {

class CashiersDay : public RealDriver {
 protected:
  void SetUp() override {
    RealDriver::SetUp();
    for (const std::wstring& setting : {L"[\"Port\", \"2\"]", L"[\"IPAddress\", \"127.0.0.1\"]", L"[\"Model\", \"500\"]"})
      ASSERT_TRUE(call(4, setting, 2)[0].asBool());
    ASSERT_TRUE(call(4, L"[\"IPPort\", " + std::to_wstring(port) + L"]", 2)[0].asBool());
    Json::Value open = call(5, L"[\"\"]", 1);
    ASSERT_TRUE(open[0].asBool()) << lastError();
    id = Quen::Component1C::Utils::utf8ToWstr(open[1].asString());
  }
  std::string lastError() { return call(2, L"[\"\"]", 1).toStyledString(); }
  // [result, id, further parameters...] of a method on the opened device.
  Json::Value run(long method, const std::wstring& rest, long count) {
    return call(method, L"[\"" + id + L"\"" + rest + L"]", count);
  }
  std::wstring id;
};

// Whether the driver's built-in catalogue has that task: the tasks of a
// day's work come with the built-in scripts.
bool catalogueHas(const std::string& task) {
  std::ifstream in(PLIX_BUILTIN_CATALOGUE);
  std::string line;
  while (std::getline(in, line))
    if (line == "task " + task) return true;
  return false;
}

// An attribute of the first element named `element` in the method's XML.
std::string attribute(const std::string& xml, const char* element, const char* name) {
  tinyxml2::XMLDocument document;
  if (document.Parse(xml.c_str(), xml.size()) != tinyxml2::XML_SUCCESS) return "<not xml>";
  const tinyxml2::XMLElement* found = document.RootElement();
  if (found && std::string(found->Name()) != element) found = found->FirstChildElement(element);
  const char* value = found ? found->Attribute(name) : nullptr;
  return value ? value : "<none>";
}

TEST_F(CashiersDay, PrintsATextDocumentWithLinesAndABarcode) {
  auto printout = [this] {
    std::vector<std::string> lines;
    for (const P5Sim::Bytes& line : model.state().print.printout) lines.emplace_back(line.begin(), line.end());
    return lines;
  };
  auto position = [](const std::vector<std::string>& lines, size_t from, const std::string& text) {
    for (size_t i = from; i < lines.size(); ++i)
      if (lines[i].find(text) != std::string::npos) return i;
    return lines.size();
  };
  const size_t before = printout().size();
  Json::Value printed = run(16, L", \"<Document><Positions><TextString Text='FIRST LINE'/>"
                                L"<Barcode Type='QR' ValueBase64='aHR0cHM6Ly9leGFtcGxlLnJ1'/>"
                                L"<TextString Text='LAST LINE'/></Positions></Document>\"", 2);
  ASSERT_TRUE(printed[0].asBool()) << lastError();
  std::vector<std::string> lines = printout();
  size_t first = position(lines, before, "FIRST LINE");
  size_t last = position(lines, first, "LAST LINE");
  ASSERT_LT(last, lines.size());
  EXPECT_GT(last, first + 1);  // the barcode between them

  // A barcode type outside the table: none of the document reaches the register.
  EXPECT_FALSE(run(16, L", \"<Document><Positions><TextString Text='NOT PRINTED'/>"
                       L"<Barcode Type='PDF417' ValueBase64='MTIz'/></Positions></Document>\"", 2)[0].asBool());
  EXPECT_EQ(call(2, L"[\"\"]", 1)[0].asInt(), 157);
  EXPECT_EQ(printout().size(), lines.size());
}

TEST_F(CashiersDay, OpensReportsAndClosesTheShiftThroughTheAddIn) {
  const std::wstring input = L", \"<InputParameters><Parameters CashierName='Иванова' CashierINN='500100732259'/>"
                             L"</InputParameters>\"";
  Json::Value status = run(19, L", \"\", \"\"", 3);
  ASSERT_TRUE(status[0].asBool()) << lastError();
  EXPECT_EQ(attribute(status[3].asString(), "Parameters", "ShiftState"), "1");
  EXPECT_EQ(attribute(status[3].asString(), "Parameters", "ShiftNumber"),
            std::to_string(model.state().fiscalStorage.shift.number));
  Json::Value width = run(22, L", 0", 2);
  ASSERT_TRUE(width[0].asBool()) << lastError();
  EXPECT_GT(width[2].asInt(), 0);
  EXPECT_TRUE(run(21, L"", 1)[0].asBool()) << lastError();

  if (!catalogueHas("openShift") || !catalogueHas("getRegistrationInfo"))
    GTEST_SKIP() << "the driver's catalogue has no shift or registration tasks yet";

  Json::Value opened = run(12, input + L", \"\"", 3);
  ASSERT_TRUE(opened[0].asBool()) << lastError();
  P5Sim::RegisterState state = model.state();
  EXPECT_TRUE(state.fiscalStorage.shift.open);
  EXPECT_EQ(attribute(opened[3].asString(), "Parameters", "ShiftNumber"),
            std::to_string(state.fiscalStorage.shift.number));
  EXPECT_EQ(attribute(opened[3].asString(), "Parameters", "ShiftState"), "2");

  EXPECT_TRUE(run(18, input, 2)[0].asBool()) << lastError();
  status = run(19, L", \"\", \"\"", 3);
  EXPECT_EQ(attribute(status[3].asString(), "Parameters", "ShiftState"), "2");

  Json::Value settlements = run(20, input + L", \"\"", 3);
  ASSERT_TRUE(settlements[0].asBool()) << lastError();
  EXPECT_EQ(attribute(settlements[3].asString(), "Parameters", "ShiftState"), "2");
  EXPECT_NE(attribute(settlements[3].asString(), "CountersOperationType4", "Parameters"), "<not xml>");
  EXPECT_EQ(model.state().fiscalStorage.documents.back().type, 21);

  uint32_t last = model.state().fiscalStorage.status.lastDocumentNumber;
  EXPECT_TRUE(run(23, L", " + std::to_wstring(last), 2)[0].asBool()) << lastError();

  Json::Value closed = run(13, input + L", \"\"", 3);
  ASSERT_TRUE(closed[0].asBool()) << lastError();
  state = model.state();
  EXPECT_FALSE(state.fiscalStorage.shift.open);
  EXPECT_EQ(state.fiscalStorage.documents.back().type, 5);  // the shift-closing report
  EXPECT_EQ(attribute(closed[3].asString(), "Parameters", "ShiftNumber"),
            std::to_string(state.fiscalStorage.shift.number));
  EXPECT_EQ(attribute(closed[3].asString(), "Parameters", "ShiftState"), "1");
  EXPECT_NE(attribute(closed[3].asString(), "Parameters", "DocumentsCounter"), "<none>");

  // The registration's work-mode extension, which the registration table reads.
  model.with([](P5Sim::RegisterState& s) { s.fiscalStorage.setParameter(1, 1290, {0, 0, 0, 0}); });
  Json::Value table = run(10, L", \"\"", 2);
  ASSERT_TRUE(table[0].asBool()) << lastError();
  const std::string xml = table[2].asString();
  auto text = [](const P5Sim::Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); };
  EXPECT_EQ(attribute(xml, "Parameters", "KKTSerialNumber"), text(state.identity.serialNumber));
  EXPECT_EQ(attribute(xml, "Parameters", "FNSerialNumber"), state.fiscalStorage.status.serial);
  EXPECT_EQ(attribute(xml, "Parameters", "KKTNumber"), text(state.registration.registrationNumber));
  EXPECT_EQ(attribute(xml, "Parameters", "INN"), text(state.registration.userVatin));

  // 1C's fiscalisation table carries no format version, which the driver's
  // re-registration asks for: its refusal reaches 1C in its own words.
  Json::Value change = run(11, L", 2, \"<ParametersFiscal RegistrationReasonCode='4' CompanyName='ООО Тест' "
                               L"INN='770000000001' TaxationSystems='0' KKTNumber='0000000001012345'/>\"", 3);
  if (!change[0].asBool()) {
    Json::Value error = call(2, L"[\"\"]", 1);
    EXPECT_EQ(error[0].asInt(), 501);
    EXPECT_NE(error[1].asString().find("device.ffdVersion"), std::string::npos) << error[1].asString();
  } else {
    EXPECT_EQ(model.state().fiscalStorage.documents.back().type, 11);  // the re-registration report
  }

  EXPECT_TRUE(call(6, L"[\"" + id + L"\"]", 1)[0].asBool()) << lastError();
}

}  // namespace
}  // namespace Host1C
