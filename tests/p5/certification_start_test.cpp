// A driver home with the certification mark: opening any register tells it
// so, and a register of a certification model also through its settings.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "tests/p5/model_register_fixture.h"
#include "tools/p5sim/result_codes.h"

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
  // Every model is asked and told it is in certification mode; only the
  // certification models get the setting besides.
  configure(57);
  ASSERT_EQ(libplix_open(handle), 0) << errorText();
  EXPECT_EQ(model.state().startup.certificationRequests, 1);
  EXPECT_TRUE(writesOf(")b").empty());
  ASSERT_EQ(libplix_close(handle), 0);

  configure(99);
  ASSERT_EQ(libplix_open(handle), 0) << errorText();
  const auto writes = writesOf(")b");
  ASSERT_EQ(writes.size(), 1u);
  ASSERT_GT(writes[0].fields.size(), 2u);
  EXPECT_EQ(std::string(writes[0].fields[2].begin(), writes[0].fields[2].end()), std::to_string(1u << 15));
  // The register kept the mode it was told at the first open.
  EXPECT_EQ(model.state().startup.certificationRequests, 1);
}

TEST_F(CertificationStart, RegisterAlreadyInCertificationIsNotToldAgainAndARefusalSkipsTheMark) {
  model.with([](P5Sim::RegisterState& s) { s.status.otherFlags |= 0x100; });
  configure(99);
  ASSERT_EQ(libplix_open(handle), 0) << errorText();
  EXPECT_EQ(model.state().startup.certificationRequests, 0);
  EXPECT_EQ(writesOf(")b").size(), 1u);
  ASSERT_EQ(libplix_close(handle), 0);

  // A register that cannot be told is not in certification mode: the open
  // goes on without the mark.
  model.with([](P5Sim::RegisterState& s) { s.status.otherFlags &= ~0x100u; });
  layer.refuse(P5Sim::kFiscalChannel, "\x72\x35", P5Sim::WireCode::of(P5Sim::ResultCode::kNotSupported));
  configure(76);
  ASSERT_EQ(libplix_open(handle), 0) << errorText();
  EXPECT_EQ(writesOf(")b").size(), 1u);
}

}  // namespace
