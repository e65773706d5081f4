// The receipt and correction methods on the fake driver: package files, the
// register's format version, and the driver calls a conversion made.
#pragma once
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "addin1c/component/device_method_fixture.h"

namespace Quen::Component1C::FiscalPrinter::Testing {

inline std::string packageFile(const std::string& name) {
  std::ifstream in(std::string(PLIX_COMPONENT_TESTDATA) + "/" + name);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

inline std::string documentOutput(const std::string& attributes) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<DocumentOutputParameters>\n    <Parameters " + attributes +
         "/>\n</DocumentOutputParameters>\n";
}

class DocumentMethodTest : public DeviceMethodTest {
 protected:
  void ffdVersion(int version) {
    outputInt(whenFnQuery(LIBPLIX_FNDT_FFD_VERSIONS), LIBPLIX_PARAM_FFD_VERSION, static_cast<unsigned>(version));
  }
  // The calls that reach the register's state: parameters set and read,
  // operations run; the task itself as "task". Logging and the binding's
  // error reads are left out.
  std::vector<std::string> driverCalls() const {
    const std::string task = "set_param_str " + std::to_string(LIBPLIX_PARAM_JSON_DATA) + " ";
    std::vector<std::string> out;
    for (const auto& c : m_fake.calls()) {
      if (c.rfind("log_write", 0) == 0 || c.rfind("error_", 0) == 0 || c.rfind("get_param_str", 0) == 0 ||
          c == "get_version_string")
        continue;
      out.push_back(c.rfind(task, 0) == 0 ? "task" : c);
    }
    return out;
  }
  Json::Value processCheck(const std::wstring& method, const std::string& package, bool electronically = false) {
    return run(method, args({electronically, package, ""}));
  }
};

}  // namespace Quen::Component1C::FiscalPrinter::Testing
