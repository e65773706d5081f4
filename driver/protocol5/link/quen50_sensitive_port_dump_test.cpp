// A sensitive exchange over the TCP port a register is reached by: no log
// line at any level carries its field values, the port's byte dumps
// included, while the register receives the same fields.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "driver/protocol5/link/link_test_support.h"
#include "driver/protocol5/link/model_device_test_support.h"

namespace Plix10::FiscalPrinter::Quen {
namespace {

using Utils::CmdBuf;

const std::string kName = "Kassir Petrova";
const std::string kVatin = "739201845561";

struct Logged {
  bool asText = false;   // the taxpayer number as text (the command log)
  bool asBytes = false;  // its bytes in a dump (the port's or the link's)
};

// Runs the cashier's login once; the log observer enables every level.
Logged login(int flags) {
  LinkTest::ModelDevice rig;
  Quen50FiscalPrinter& device = rig.start(LinkTest::Wire::Tcp);
  rig.layer.clearCommands();  // what start-up asked
  LinkTest::LogLines log;
  device.queryFiscal('B', '1', {CmdBuf::fromString(kName), CmdBuf::fromString(kVatin)}, -1, flags);

  const std::vector<P5Sim::Command> sent = rig.layer.commands(P5Sim::kFiscalChannel);
  EXPECT_EQ(sent.size(), 1u);
  if (!sent.empty()) {
    EXPECT_EQ(sent[0].code, "B1");
    EXPECT_EQ(sent[0].text(0), kName);
    EXPECT_EQ(sent[0].text(1), kVatin);
  }
  const std::wstring text(kVatin.begin(), kVatin.end());
  const std::string hex = Utils::TestBytes::hex(CmdBuf::fromString(kVatin));
  const std::wstring bytes(hex.begin(), hex.end());
  Logged logged;
  for (const std::wstring& line : log.all()) {
    logged.asText = logged.asText || line.find(text) != std::wstring::npos;
    logged.asBytes = logged.asBytes || line.find(bytes) != std::wstring::npos;
  }
  return logged;
}

TEST(SensitivePortDumpTest, SensitiveLoginLeavesNoFieldValueInTheLog) {
  // The same login without the mark shows the value both ways, so the
  // search below would find it.
  const Logged plain = login(0);
  EXPECT_TRUE(plain.asText);
  EXPECT_TRUE(plain.asBytes);

  const Logged sensitive = login(ExchangeFlag::kSensitive);
  EXPECT_FALSE(sensitive.asText);
  EXPECT_FALSE(sensitive.asBytes);
}

}  // namespace
}  // namespace Plix10::FiscalPrinter::Quen
