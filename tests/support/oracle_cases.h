// The cases of a differential test: a script in the source tree computes the
// expected results independently and prints one case a line, its fields
// separated by tabs. Header only, so that test programs of layers that
// share no library can use it.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace Plix10::Testing {

using OracleCase = std::vector<std::string>;

inline std::vector<std::string> splitTabs(const std::string& line) {
  std::vector<std::string> fields;
  std::stringstream in(line);
  std::string field;
  while (std::getline(in, field, '\t')) fields.push_back(field);
  return fields;
}

// The case as the script printed it, for failure messages.
inline std::string caseText(const OracleCase& fields) {
  std::string text;
  for (const std::string& field : fields) text += (text.empty() ? "" : "\t") + field;
  return text;
}

// Runs `python3 <source folder>/<script> <argument>`; nothing when the source
// folder is unknown (PLIX_SOURCE_DIR, which the test runner sets) or the
// script fails. The argument is one plain word chosen by the test.
inline std::optional<std::vector<OracleCase>> oracleCases(const std::string& script, const std::string& argument = {}) {
  const char* source = std::getenv("PLIX_SOURCE_DIR");
  if (!source || !*source) return std::nullopt;
  std::string command = "python3 '" + std::string(source) + "/" + script + "'";
  if (!argument.empty()) command += " " + argument;
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  if (!pipe) return std::nullopt;
  std::string output;
  char chunk[4096];
  while (size_t got = fread(chunk, 1, sizeof chunk, pipe.get())) output.append(chunk, got);
  if (pclose(pipe.release()) != 0) return std::nullopt;
  std::vector<OracleCase> cases;
  std::stringstream lines(output);
  std::string line;
  while (std::getline(lines, line)) cases.push_back(splitTabs(line));
  return cases;
}

}  // namespace Plix10::Testing
