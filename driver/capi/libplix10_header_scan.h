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
#include <vector>

#include "driver/params/param_ids.h"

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

// The enumerators of the header's enumeration `typedefName` (as in
// "} libplix_data_type;"), value -> name.
inline std::map<long long, std::string> headerEnumBlock(const std::string& typedefName) {
  const std::string text = publicHeaderText();
  std::map<long long, std::string> found;
  const std::size_t close = text.find("} " + typedefName + ";");
  if (close == std::string::npos) return found;
  const std::size_t open = text.rfind("typedef enum", close);
  const std::string block = text.substr(open, close - open);
  const std::regex line(R"(\n\s*(LIBPLIX_\w+) = (\d+))");
  for (std::sregex_iterator it(block.begin(), block.end(), line), end; it != end; ++it)
    found[std::stoll((*it)[2])] = (*it)[1];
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

// The parameter table's ids and names (without the LIBPLIX_PARAM_ prefix),
// to name what the code fills or reads as the header's lines name it.
inline const std::map<int, std::string>& tableParameterNames() {
  static const std::map<int, std::string> names = [] {
    std::map<int, std::string> rows;
#define PLIX_PARAM_FIRST(id, name) PLIX_PARAM(name)
#define PLIX_PARAM(name) rows[Params::LIBPLIX_PARAM_##name] = #name;
#include "driver/params/param_ids.inc"
#undef PLIX_PARAM_FIRST
#undef PLIX_PARAM
    return rows;
  }();
  return names;
}

// The use an id line gives a parameter id: "int; read by libplix_a, libplix_b
// (LIBPLIX_DT_X); filled by libplix_c", or "unused by this driver".
struct ParameterLine {
  std::string text;             // the comment itself
  std::set<std::string> types;  // "int", or both of "bytearray or str"
  bool unused = false;
  // Function -> the kinds or notes in parentheses after it (often none).
  std::map<std::string, std::set<std::string>> readBy;
  std::map<std::string, std::set<std::string>> filledBy;
  std::vector<std::string> strayWords;  // list items that are no function
};

// Splits "a, b (c, d), e" at the commas outside parentheses.
inline std::vector<std::string> splitTopLevel(const std::string& list) {
  std::vector<std::string> items;
  std::string item;
  int depth = 0;
  for (std::size_t i = 0; i < list.size(); ++i) {
    const char c = list[i];
    if (c == '(') ++depth;
    if (c == ')') --depth;
    if (c == ',' && depth == 0) {
      items.push_back(item);
      item.clear();
      if (i + 1 < list.size() && list[i + 1] == ' ') ++i;
      continue;
    }
    item += c;
  }
  if (!item.empty()) items.push_back(item);
  return items;
}

inline void readUseList(const std::string& list, std::map<std::string, std::set<std::string>>& into,
                        std::vector<std::string>& stray) {
  const std::regex entry(R"(^(libplix_\w+)(?: \((.*)\))?$)");
  for (const std::string& item : splitTopLevel(list)) {
    std::smatch m;
    if (!std::regex_match(item, m, entry)) {
      stray.push_back(item);
      continue;
    }
    auto& notes = into[m[1]];
    if (m[2].matched)
      for (const std::string& note : splitTopLevel(m[2])) notes.insert(note);
  }
}

// Every LIBPLIX_PARAM_ id line of the header, name (without the prefix) ->
// what its comment says.
inline std::map<std::string, ParameterLine> headerParameterLines() {
  const std::string text = publicHeaderText();
  std::map<std::string, ParameterLine> found;
  const std::regex line(R"(\n  LIBPLIX_PARAM_(\w+) = \d+,? /\* (.*?) \*/)");
  for (std::sregex_iterator it(text.begin(), text.end(), line), end; it != end; ++it) {
    ParameterLine& entry = found[(*it)[1]];
    entry.text = (*it)[2];
    if (entry.text == "unused by this driver") {
      entry.unused = true;
      continue;
    }
    std::string rest = entry.text;
    const std::size_t typeEnd = rest.find("; ");
    // "int", "bytearray or str", "int, double or str".
    std::string types = std::regex_replace(rest.substr(0, typeEnd), std::regex(", "), " or ");
    rest = typeEnd == std::string::npos ? "" : rest.substr(typeEnd + 2);
    for (std::size_t at; (at = types.find(" or ")) != std::string::npos; types.erase(0, at + 4))
      entry.types.insert(types.substr(0, at));
    entry.types.insert(types);
    while (!rest.empty()) {
      const std::size_t partEnd = rest.find("; ");
      const std::string part = rest.substr(0, partEnd);
      rest = partEnd == std::string::npos ? "" : rest.substr(partEnd + 2);
      if (part.rfind("read by ", 0) == 0) {
        readUseList(part.substr(8), entry.readBy, entry.strayWords);
      } else if (part.rfind("filled by ", 0) == 0) {
        readUseList(part.substr(10), entry.filledBy, entry.strayWords);
      } else {
        entry.strayWords.push_back(part);
      }
    }
  }
  return found;
}

// What a function's comment says it reads and fills: the names after
// "Reads " and "Fills " (parameter names without the LIBPLIX_PARAM_ prefix).
struct Contract {
  std::string text;
  std::set<std::string> reads;
  std::set<std::string> fills;
};

inline std::set<std::string> namesAfter(const std::string& text, const std::string& verb) {
  std::set<std::string> names;
  const std::regex list("\\b" + verb + R"( ((?:[A-Z][A-Z0-9_]+(?:, )?)+))");
  for (std::sregex_iterator it(text.begin(), text.end(), list), end; it != end; ++it) {
    const std::string found = (*it)[1];
    for (const std::string& name : splitTopLevel(found)) names.insert(name);
  }
  return names;
}

// Every exported function with the comment right above its declaration.
inline std::map<std::string, Contract> headerContracts() {
  const std::string text = publicHeaderText();
  std::map<std::string, Contract> found;
  const std::regex decl(R"(/\*((?:[^*]|\*[^/])*)\*/\nLIBPLIX_API [^;(]*\b(libplix_\w+)\()");
  for (std::sregex_iterator it(text.begin(), text.end(), decl), end; it != end; ++it) {
    // The comment as one line: continuation stars and line breaks dropped.
    const std::string comment = std::regex_replace(std::string((*it)[1]), std::regex(R"(\s*\n \* ?|\s+)"), " ");
    Contract& contract = found[(*it)[2]];
    contract.text = comment;
    contract.reads = namesAfter(comment, "Reads");
    contract.fills = namesAfter(comment, "Fills");
  }
  return found;
}

}  // namespace Plix10::CapiTest
