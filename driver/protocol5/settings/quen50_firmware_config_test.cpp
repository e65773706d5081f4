/*
 * Checks how the driver reads the firmware's JSON description part by part and takes the
 * generation from it. The fixture puts a text into the simulated register before the device
 * starts, because start-up already reads the description and keeps the generation; the tests then
 * compare that number, the requests sent and what a fresh reading returns. Refused, endless or
 * malformed descriptions must end as generation 0 without an exception.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "driver/protocol5/queries/query_test_rig.h"
#include "driver/protocol5/settings/firmware_generation.h"

namespace Plix10::FiscalPrinter::Quen::QueryTest {
namespace {

class FirmwareConfigTest : public Rig {
 protected:
  void startWith(const std::string& text, bool endless = false) {
    model.with([&](P5Sim::RegisterState& s) {
      s.firmwareConfig.text = text;
      s.firmwareConfig.endless = endless;
    });
    start(kSomeRealModel);
  }
  std::vector<P5Sim::Command> parts() const {
    std::vector<P5Sim::Command> found;
    for (const auto& command : layer.commands(P5Sim::kSystemChannel)) {
      if (command.code == "\x22\x41") found.push_back(command);
    }
    return found;
  }
};

// A text of exactly `length` characters whose "ver" is 2.
std::string configOfLength(size_t length) {
  // The head takes 19 characters and the tail 2, so the padding is the length minus 21; a length
  // below 21 would wrap round.
  const std::string head = "{\"ver\": 2, \"pad\": \"";
  return head + std::string(length - head.size() - 2, 'x') + "\"}";
}

TEST_F(FirmwareConfigTest, ReadInPartsUntilAShortOne) {
  struct Case {
    size_t length;
    std::vector<std::string> offsets;
  };
  // A part shorter than 1024 ends the reading: 1023 needs one request, 2100 splits into 1024, 1024
  // and 52. At exactly 1024 the first part is full, so a second request is needed and its empty
  // answer ends the loop.
  const Case cases[] = {{1023, {"0"}}, {1024, {"0", "1024"}}, {2100, {"0", "1024", "2048"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    layer.clearCommands();
    startWith(configOfLength(c.length));
    // Taken before the explicit reading below, which sends the same requests again.
    const auto sent = parts();
    ASSERT_EQ(sent.size(), c.offsets.size());
    for (size_t i = 0; i < sent.size(); ++i) {
      EXPECT_EQ(sent[i].text(0), c.offsets[i]);
      EXPECT_EQ(sent[i].text(1), "1024");
    }
    EXPECT_EQ(device->firmwareGeneration(), 2);
    EXPECT_EQ(device->doGetJsonFwConfig()["pad"].asString().size(), c.length - 21);
    device->close();
  }
}

TEST_F(FirmwareConfigTest, GenerationOfTheDescription) {
  struct Case {
    std::string text;
    int generation;
  };
  // A whole, non-negative number inside an object counts, so 3.0 gives 3; text, null, fractions,
  // negatives and 1e30 give 0.
  const Case cases[] = {
      {"{\"ver\": 2}", 2},   {"{\"ver\": 1}", 1},
      {"{\"build\": 7}", 0}, {"[2]", 0},
      {"not json", 0},       {"", 0},
      {"{\"ver\": -1}", 0},  {"{\"ver\": \"2\"}", 0},
      {"{\"ver\": 1.5}", 0}, {"{\"ver\": null}", 0},
      {"{\"ver\": 3.0}", 3}, {"{\"ver\": 1e30}", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    startWith(c.text);
    EXPECT_EQ(device->firmwareGeneration(), c.generation);
    device->close();
  }
}

TEST_F(FirmwareConfigTest, ARegisterWithoutTheCommandOrAnEndlessOneGivesNull) {
  layer.refuse(P5Sim::kSystemChannel, "\x22\x41", P5Sim::WireCode::of(P5Sim::ResultCode::kNotSupported));
  startWith("{\"ver\": 2}");
  EXPECT_TRUE(device->doGetJsonFwConfig().isNull());
  EXPECT_EQ(device->firmwareGeneration(), 0);
  device->close();

  // Lifts the refusal, which would otherwise end the endless reading at its first request.
  layer.clear(P5Sim::kSystemChannel, "\x22\x41");
  layer.clearCommands();
  startWith("", true);
  // After 1024 parts of 1024 characters the offset reaches the bound of 1048576, where the reader
  // returns null, hence 0.
  EXPECT_EQ(device->firmwareGeneration(), 0);
  // The reader stops at its bound instead of growing without end.
  EXPECT_EQ(parts().size(), 1024u);
}

TEST_F(FirmwareConfigTest, GenerationWithBitOneAddsTheTimeZoneToTheSalesNotice) {
  // Bit 1 decides: 2 is 10 in binary and has it, 1 doesn't.
  for (const auto& [text, added] : {std::pair<std::string, bool>{"{\"ver\": 2}", true}, {"{\"ver\": 1}", false}}) {
    SCOPED_TRACE(text);
    model.with([](P5Sim::RegisterState& s) { s.tags.salesNotice.clear(); });
    startWith(text);
    device->receiptState().markedItems = true;
    device->addTimeZoneToSalesNoticeIfNeeded();
    EXPECT_EQ(model.state().tags.salesNotice.size(), added ? 1u : 0u);
    device->close();
  }
}

TEST(FirmwareGeneration, NeverThrowsOnAStrangeVer) {
  Json::Value config(Json::objectValue);
  for (const Json::Value& ver : {Json::Value(-5), Json::Value("x"), Json::Value(Json::arrayValue),
                                 Json::Value(Json::objectValue), Json::Value(true), Json::Value(-0.5)}) {
    config["ver"] = ver;
    EXPECT_EQ(firmwareGenerationOf(config), 0u);
  }
  // The largest 32-bit unsigned value passes unclipped.
  config["ver"] = Json::Value(4294967295u);
  EXPECT_EQ(firmwareGenerationOf(config), 4294967295u);
}

}  // namespace
}  // namespace Plix10::FiscalPrinter::Quen::QueryTest
