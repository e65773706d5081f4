// The main of every GoogleTest program. The program's built-in environment
// was taken before main; the time limit's message names the test that was
// running, since CTest ends a program without a word on which of its tests
// hung.
#include <string>

#include <gtest/gtest.h>

#include "tests/support/program_environment.h"

namespace {

class RunningTestName : public testing::EmptyTestEventListener {
  void OnTestStart(const testing::TestInfo& test) override {
    const std::string name = std::string("the test ") + test.test_suite_name() + "." + test.name();
    plix_name_running_work(name.c_str());
  }
};

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  testing::UnitTest::GetInstance()->listeners().Append(new RunningTestName);
  // A program whose entry gave it no built-in list still keeps its limit.
  plix_arm_time_limit();
  return RUN_ALL_TESTS();
}
