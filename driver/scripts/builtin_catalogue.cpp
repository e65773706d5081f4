#include "driver/scripts/builtin_catalogue.h"

#include <atomic>
#include <map>
#include <mutex>
#include <vector>

namespace Plix10::Scripts {

namespace {

// The kinds as the catalogue's lines spell them; a catalogue need not use
// every kind.
[[maybe_unused]] constexpr BuiltInKind task = BuiltInKind::Task;
[[maybe_unused]] constexpr BuiltInKind exec = BuiltInKind::Executable;
[[maybe_unused]] constexpr BuiltInKind module = BuiltInKind::Module;

// A row more than the catalogue holds, so that an empty catalogue compiles.
#define PLIX_BUILTIN_SCRIPT(kind, name, text) {kind, name, text},
const BuiltInScript kRows[] = {
#include "driver/scripts/builtin_scripts.inc"
    {task, nullptr, nullptr},
};
#undef PLIX_BUILTIN_SCRIPT

class Tables {
 public:
  Tables(const BuiltInScript* rows, size_t count) {
    for (size_t i = 0; i < count; ++i) {
      if (rows[i].name) tables_[static_cast<int>(rows[i].kind)].emplace(rows[i].name, rows[i].text);
    }
  }
  const char* find(BuiltInKind kind, const std::string& name) const {
    const auto& table = tables_[static_cast<int>(kind)];
    auto found = table.find(name);
    return found == table.end() ? nullptr : found->second;
  }

 private:
  std::map<std::string, const char*> tables_[3];
};

std::atomic<const Tables*> replaced{nullptr};

const Tables& tables() {
  if (const Tables* forTests = replaced.load()) return *forTests;
  static const Tables* made = new Tables(kRows, std::size(kRows));  // read until the process ends
  return *made;
}

std::string textOf(BuiltInKind kind, const std::string& name) {
  const char* text = findBuiltInScript(kind, name);
  return text ? std::string(text) : std::string();
}

}  // namespace

const char* findBuiltInScript(BuiltInKind kind, const std::string& name) { return tables().find(kind, name); }

std::string getInternalJsonScript(const std::string& type) { return textOf(BuiltInKind::Task, type); }
std::string getInternalExecScript(const std::string& id) { return textOf(BuiltInKind::Executable, id); }
std::string getInternalLibScript(const std::string& name) { return textOf(BuiltInKind::Module, name); }

void useBuiltInScriptsForTests(const BuiltInScript* rows, size_t count) {
  // Earlier tables may still be read on another thread: they stay.
  static std::mutex mutex;
  static std::vector<const Tables*>* kept = new std::vector<const Tables*>;
  std::lock_guard<std::mutex> lock(mutex);
  const Tables* made = new Tables(rows, count);
  kept->push_back(made);
  replaced = made;
}

const BuiltInScript* libraryBuiltInScripts(size_t& count) {
  count = std::size(kRows) - 1;
  return kRows;
}

}  // namespace Plix10::Scripts
