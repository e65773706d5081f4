// The scripts built into the library: JSON task scripts by task type,
// executable scripts by id and library modules by name, three tables over
// texts that are constant data of the library (made from driver/scripts/
// builtin/ at build time; the driver never reads them from disk). Names are
// exact, case-sensitive byte strings. The tables are made once, at first use,
// safely from any thread, and never change afterwards.
#pragma once

#include <cstddef>
#include <string>

namespace Plix10::Scripts {

enum class BuiltInKind { Task, Executable, Module };

struct BuiltInScript {
  BuiltInKind kind;
  const char* name;
  const char* text;  // NUL-terminated UTF-8, alive for the whole process
};

// The text, or the empty string when the name is not built in.
std::string getInternalJsonScript(const std::string& type);
std::string getInternalExecScript(const std::string& id);
std::string getInternalLibScript(const std::string& name);

// The built-in text itself (stable for the process, so it can name compiled
// code), or null.
const char* findBuiltInScript(BuiltInKind kind, const std::string& name);

// Tests and benchmarks only: the tables are made from `rows` instead, from the
// next lookup on. The rows and their texts must live until the process ends.
void useBuiltInScriptsForTests(const BuiltInScript* rows, size_t count);
// The rows generated from the library's own catalogue.
const BuiltInScript* libraryBuiltInScripts(size_t& count);

}  // namespace Plix10::Scripts
