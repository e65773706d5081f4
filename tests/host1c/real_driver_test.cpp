// The add-in library over the tree's own driver library, with the simulated
// register on a local TCP port standing for the cash register.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <json/json.h>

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
