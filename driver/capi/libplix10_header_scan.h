// Test helper: the constants and function declarations of the public header
// read from its text, so tests can compare whole families in both directions.
#pragma once

#include <cstdlib>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace Plix10::CapiTest {

inline std::string publicHeaderText() {
  const char* root = std::getenv("PLIX_SOURCE_DIR");
  std::ifstream in(std::string(root ? root : ".") + "/driver/capi/libplix10.h");
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Every enumerator "NAME = value" of the header whose name starts with
// `prefix`, name -> value.
inline std::map<std::string, long long> headerEnumerators(const std::string& prefix) {
  const std::string text = publicHeaderText();
  std::map<std::string, long long> found;
  const std::regex line(R"(\n\s*(LIBPLIX_\w+) = (\d+))");
  for (std::sregex_iterator it(text.begin(), text.end(), line), end; it != end; ++it) {
    const std::string name = (*it)[1];
    if (name.rfind(prefix, 0) == 0) found[name] = std::stoll((*it)[2]);
  }
  return found;
}

// Names of the exported functions the header declares.
inline std::set<std::string> headerFunctions() {
  const std::string text = publicHeaderText();
  std::set<std::string> found;
  const std::regex decl(R"(\nLIBPLIX_API [^;(]*\b(libplix_\w+)\()");
  for (std::sregex_iterator it(text.begin(), text.end(), decl), end; it != end; ++it) found.insert((*it)[1]);
  return found;
}

// "#define NAME L"text"" lines whose name starts with `prefix`.
inline std::map<std::string, std::string> headerWideTextMacros(const std::string& prefix) {
  const std::string text = publicHeaderText();
  std::map<std::string, std::string> found;
  const std::regex def(R"(\n#define (LIBPLIX_\w+) L\"([^\"]*)\")");
  for (std::sregex_iterator it(text.begin(), text.end(), def), end; it != end; ++it) {
    const std::string name = (*it)[1];
    if (name.rfind(prefix, 0) == 0) found[name] = (*it)[2];
  }
  return found;
}

}  // namespace Plix10::CapiTest
