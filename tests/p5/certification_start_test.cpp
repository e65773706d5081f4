// A driver home with the certification mark: opening a register of a
// certification model tells the register so through its settings.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/p5/model_register_fixture.h"

namespace {

class CertificationStart : public P5Test::ModelRegisterTest {
 protected:
  void SetUp() override {
    const char* home = std::getenv("VKD10_HOME");
    ASSERT_NE(home, nullptr);
    std::filesystem::create_directories(home);
    std::ofstream(std::filesystem::path(home) / "cert.txt") << "";
    ModelRegisterTest::SetUp();
  }
  std::vector<P5Sim::SettingsGroups::Exchange> writesOf(const std::string& code) {
    std::vector<P5Sim::SettingsGroups::Exchange> found;
    for (const auto& write : model.state().settingsGroups.writes) {
      if (write.code == code) found.push_back(write);
    }
    return found;
  }
};

TEST_F(CertificationStart, CertificationModelsGetTheRegistersMarkOthersDoNot) {
  configure(57);
  ASSERT_EQ(libplix_open(handle), 0) << errorText();
  EXPECT_TRUE(writesOf(")b").empty());
  ASSERT_EQ(libplix_close(handle), 0);

  configure(99);
  ASSERT_EQ(libplix_open(handle), 0) << errorText();
  const auto writes = writesOf(")b");
  ASSERT_EQ(writes.size(), 1u);
  ASSERT_GT(writes[0].fields.size(), 2u);
  EXPECT_EQ(std::string(writes[0].fields[2].begin(), writes[0].fields[2].end()), std::to_string(1u << 15));
}

}  // namespace
