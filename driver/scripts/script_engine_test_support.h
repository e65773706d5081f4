// Test support for the script engine: a scripts folder of the test's own and
// a fixture that makes contexts and runs driver scripts on them.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "driver/scripts/script_context_impl.h"
#include "driver/utils/exception.h"

namespace Plix10::Scripts::Testing {

namespace fs = std::filesystem;

// A scripts folder of the test's own, emptied on both ends.
class ScriptsFolder {
 public:
  ScriptsFolder() {
    const char* base = std::getenv("PLIX_TEST_TMP");
    path_ = fs::path(base ? base : "/tmp") / ("script_context_" + std::to_string(getpid()));
    fs::remove_all(path_);
    fs::create_directories(path_);
  }
  ~ScriptsFolder() { fs::remove_all(path_); }
  void write(const std::string& name, const std::string& text) const {
    fs::create_directories((path_ / name).parent_path());
    std::ofstream(path_ / name, std::ios::binary) << text;
  }
  std::wstring wide() const { return path_.wstring(); }
  std::string text() const { return path_.string(); }

 private:
  fs::path path_;
};

class ScriptContextTest : public ::testing::Test {
 protected:
  std::unique_ptr<Context> make(Context::Flags flags = Context::None) {
    auto context = ScriptContext::make(nullptr, folder.wide(), flags);
    EXPECT_NE(context, nullptr);
    return context;
  }
  // Runs a driver script; the result text, or "error <code>: <text>".
  std::wstring exec(Context& context, const std::wstring& code, const std::wstring& params = L"",
                    std::wstring result = L"kept") {
    try {
      context.execScript(code, params, result);
      return result;
    } catch (const Utils::Exception& e) {
      return L"error " + std::to_wstring(e.code()) + L": " + e.description();
    }
  }
  std::wstring exec(const std::wstring& code, const std::wstring& params = L"") {
    auto context = make();
    return exec(*context, code, params);
  }

  ScriptsFolder folder;
};

}  // namespace Plix10::Scripts::Testing
