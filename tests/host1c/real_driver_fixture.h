// The add-in library over the tree's own driver library, with the simulated
// register on a local TCP port standing for the cash register: the fixture of
// the real-driver tests.
#pragma once
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <json/json.h>
#include <tinyxml2.h>

#include "addin1c/component/plix10_1c.h"
#include "addin1c/text_conversions.h"
#include "tests/host1c/addin_host.h"
#include "tools/p5sim/command_layer.h"
#include "tools/p5sim/register.h"
#include "tools/p5sim/register_model.h"
#include "tools/p5sim/tcp_server.h"

namespace Host1C {

namespace fs = std::filesystem;

// A driver install folder whose lib/ holds the built driver library.
inline std::string installFolder() {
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

class CashiersDay : public RealDriver {
 protected:
  void SetUp() override {
    RealDriver::SetUp();
    for (const wchar_t* setting : {L"[\"Port\", \"2\"]", L"[\"IPAddress\", \"127.0.0.1\"]", L"[\"Model\", \"500\"]"})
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

// Whether the driver's built-in catalogue has that task, read as the build
// reads it: a line "<kind> <name> [with <part>]" between blanks, "#" lines
// and empty ones skipped. The tasks of a day's work come with the built-in
// scripts, so a test that needs one fails when it is missing.
inline bool catalogueHas(const std::string& task) {
  std::ifstream in(PLIX_BUILTIN_CATALOGUE);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string kind, name;
    if (words >> kind >> name && kind == "task" && name == task) return true;
  }
  return false;
}

// An attribute of the first element named `element` in the method's XML.
inline std::string attribute(const std::string& xml, const char* element, const char* name) {
  tinyxml2::XMLDocument document;
  if (document.Parse(xml.c_str(), xml.size()) != tinyxml2::XML_SUCCESS) return "<not xml>";
  const tinyxml2::XMLElement* found = document.RootElement();
  if (found && std::string(found->Name()) != element) found = found->FirstChildElement(element);
  const char* value = found ? found->Attribute(name) : nullptr;
  return value ? value : "<none>";
}

}  // namespace Host1C
