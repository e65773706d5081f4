// The universal-counter operations against the simulated register: writing
// only a changed configuration, the counters memory in 512-byte pieces with
// its two endings and the cap on a register that never ends, and the cache.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "driver/capi/libplix10.h"
#include "driver/frame/operation_test_support.h"
#include "driver/protocol5/queries/output_test_support.h"
#include "driver/protocol5/queries/query_test_rig.h"
#include "driver/utils/cmd_buf_test_bytes.h"

namespace Plix10::FiscalPrinter::Quen::QueryTest {
namespace {

using Utils::TestBytes::hex;

// Each test fills the shared list `in` through the add helpers and hands it to an operation with
// run, which empties it again. The expected numbers rest on the simulated register's starting
// configuration, which sameAsRegister spells out.
class UniversalCountersTest : public Rig {
 protected:
  // The link's start sends commands of its own. They are dropped here so that the exact command
  // lists the tests compare hold only what the tested operation sent.
  void SetUp() override {
    Rig::SetUp();
    start();
    layer.clearCommands();
  }

 public:
  // The helpers are public because the case lambdas below call them through a
  // UniversalCountersTest reference, which protected access would refuse even inside a test
  // derived from this class.
  void add(int id, uint32_t value) { in.append(std::make_unique<Utils::IntegerProperty>(id, value)); }
  void addBytes(int id, const std::vector<uint8_t>& value) {
    in.append(std::make_unique<Utils::ArrayProperty>(id, Utils::CmdBuf(value)));
  }
  // Runs one device operation, given as a member pointer, on `in` and returns the described
  // outputs with the error code, 0 when it returned. The outputs are described before the list is
  // reset, and `in` is emptied after a failure too, so a second run needs its parameters added
  // again.
  template <class Operation>
  std::pair<std::vector<std::string>, int> run(Operation operation) {
    Utils::Properties out, user;
    const int error = errorOf([&] { (device.get()->*operation)(in, out, user); });
    auto lines = describe(out);
    out.reset();
    in.reset();
    return {lines, error};
  }
  // The configuration the register holds now, as the fixture's default.
  void sameAsRegister() {
    // Layer 1 gives its mask as an integer and layer 2 as four bytes, so the comparison with the
    // register has to treat both forms as equal. Layers 3 and 4 are switched off by kind 0 alone.
    add(LIBPLIX_PARAM_UC_LAYER_1, LIBPLIX_UCL_RECEIPT_TYPE);
    add(LIBPLIX_PARAM_UC_FLAGS_1, 5);
    add(LIBPLIX_PARAM_UC_MASK_1, 3);
    add(LIBPLIX_PARAM_UC_LAYER_2, LIBPLIX_UCL_TAX_TYPE);
    add(LIBPLIX_PARAM_UC_FLAGS_2, 1);
    addBytes(LIBPLIX_PARAM_UC_MASK_2, {0x33, 0, 0, 0});
    add(LIBPLIX_PARAM_UC_LAYER_3, 0);
    add(LIBPLIX_PARAM_UC_LAYER_4, 0);
  }
  Utils::Properties in;
};

TEST_F(UniversalCountersTest, AnUnchangedConfigurationIsOnlyRead) {
  sameAsRegister();
  EXPECT_EQ(run(&Quen50FiscalPrinter::writeUniversalCountersSettings).second, 0);
  // S3 reads the configuration. The absence of S2, the write, shows that the comparison found no
  // difference.
  EXPECT_EQ(layer.codes(kFiscal), (std::vector<std::string>{"S3"}));
  EXPECT_EQ(model.state().universalCounters.writes, 0);
}

TEST_F(UniversalCountersTest, AChangedConfigurationIsWrittenWithTheMaskInBothForms) {
  add(LIBPLIX_PARAM_UC_LAYER_1, LIBPLIX_UCL_PRODUCT_TYPE);
  add(LIBPLIX_PARAM_UC_FLAGS_1, 2);
  add(LIBPLIX_PARAM_UC_MASK_1, 3);
  add(LIBPLIX_PARAM_UC_LAYER_2, 0);  // no flags or mask needed
  add(LIBPLIX_PARAM_UC_LAYER_3, LIBPLIX_UCL_USER_6);
  add(LIBPLIX_PARAM_UC_FLAGS_3, 1);
  addBytes(LIBPLIX_PARAM_UC_MASK_3, {0x01, 0x02});  // sent as given, even short
  add(LIBPLIX_PARAM_UC_LAYER_4, 0);
  add(LIBPLIX_PARAM_UC_LAYER_VALUE_1, 7);  // ignored here
  ASSERT_EQ(run(&Quen50FiscalPrinter::writeUniversalCountersSettings).second, 0);
  EXPECT_EQ(layer.codes(kFiscal), (std::vector<std::string>{"S3", "S2"}));
  // Twelve fields are three for each of four layers: tag, flags and mask.
  const std::vector<P5Sim::Bytes> written = model.state().universalCounters.configuration;
  ASSERT_EQ(written.size(), 12u);
  std::vector<std::string> fields;
  for (const auto& field : written) fields.push_back(hex(field));
  // Tags and flags travel as decimal text, so 31 32 31 32 is "1212", the tag of the product type,
  // and 36 is "6", the tag of user parameter 6. The integer mask 3 becomes four bytes, lowest
  // first, and a switched-off layer is sent as "0", "0" and four zero bytes.
  EXPECT_EQ(fields, (std::vector<std::string>{"31 32 31 32", "32", "03 00 00 00", "30", "30", "00 00 00 00", "36", "31",
                                              "01 02", "30", "30", "00 00 00 00"}));
}

TEST_F(UniversalCountersTest, WritingRefusesMissingOrUnknownLayersBeforeSending) {
  struct Case {
    const char* name;
    std::function<void(UniversalCountersTest&)> fill;
    int error;
  };
  // The first three cases each get one parameter further for layer 1 before something is missing,
  // which gives error 8. Kind 10 is complete but one past the last kind, 9, and so gives 237
  // instead.
  const Case cases[] = {
      {"no layer 1", [](UniversalCountersTest&) {}, 8},
      {"no flags of layer 1", [](UniversalCountersTest& t) { t.add(LIBPLIX_PARAM_UC_LAYER_1, 1); }, 8},
      {"no mask of layer 1",
       [](UniversalCountersTest& t) {
         t.add(LIBPLIX_PARAM_UC_LAYER_1, 1);
         t.add(LIBPLIX_PARAM_UC_FLAGS_1, 1);
       },
       8},
      {"kind 10",
       [](UniversalCountersTest& t) {
         t.add(LIBPLIX_PARAM_UC_LAYER_1, 10);
         t.add(LIBPLIX_PARAM_UC_FLAGS_1, 1);
         t.add(LIBPLIX_PARAM_UC_MASK_1, 1);
       },
       237},
  };
  // The cases do not build on each other, because run empties `in` even when the operation throws.
  for (const Case& c : cases) {
    c.fill(*this);
    EXPECT_EQ(run(&Quen50FiscalPrinter::writeUniversalCountersSettings).second, c.error) << c.name;
  }
  // Not even the S3 read was sent, so the parameters are checked before the current configuration
  // is fetched.
  EXPECT_TRUE(layer.codes(kFiscal).empty());
}

TEST_F(UniversalCountersTest, ReadingBackGivesUnknownTagsAsKind65535) {
  model.with([](P5Sim::RegisterState& s) {
    // Fields 6 to 8 belong to the third layer, since layer n, counted from 0, starts at field 3 *
    // n. Tag 1300 is in no table, and its one-byte mask 05 must come back widened to four bytes.
    s.universalCounters.configuration[6] = P5Sim::bytesOf("1300");
    s.universalCounters.configuration[7] = P5Sim::bytesOf("3");
    s.universalCounters.configuration[8] = {0x05};
  });
  const auto [lines, error] = run(&Quen50FiscalPrinter::readUniversalCountersSettings);
  ASSERT_EQ(error, 0);
  EXPECT_EQ(lines, (std::vector<std::string>{"65786 int 1", "65787 int 5", "65788 bytes 03 00 00 00", "65790 int 3",
                                             "65791 int 1", "65792 bytes 33 00 00 00", "65794 int 65535", "65795 int 3",
                                             "65796 bytes 05 00 00 00", "65798 int 0", "65799 int 0",
                                             "65800 bytes 00 00 00 00"}));
  const auto [state, stateError] = run(&Quen50FiscalPrinter::queryUniversalCountersState);
  // The last two numbers are the bytes used by sums and by quantities. At 8 bytes a sum, 96 bytes
  // are 12 cells; at 4 bytes a quantity, 16 bytes are 4 cells.
  EXPECT_EQ(state, (std::vector<std::string>{"65782 int 3", "65783 int 8192", "65784 int 96", "65785 int 16"}));
  // A register answering fewer than twelve fields is broken.
  layer.answer(kFiscal, "S3", {bytes("0")});
  EXPECT_EQ(run(&Quen50FiscalPrinter::readUniversalCountersSettings).second, 242);
}

TEST_F(UniversalCountersTest, TheCountersMemoryComesIn512BytePiecesWithTwoEndings) {
  for (auto mode : {P5Sim::UniversalCounters::PieceMode::Short, P5Sim::UniversalCounters::PieceMode::FormatError}) {
    model.with([&](P5Sim::RegisterState& s) {
      // 1024 is an exact multiple of 512, so the second piece is still full and does not reveal
      // the end. Only a third request can, answered in one of the two ways the loop tries.
      s.universalCounters.memory.assign(1024, 0x11);
      s.universalCounters.pieceMode = mode;
    });
    // Without this the second pass would also count the three requests of the first.
    layer.clearCommands();
    Utils::CmdBuf data;
    device->doReadUniversalCounters(data);
    EXPECT_EQ(data.size(), 1024u);
    const auto asked = layer.commands(kFiscal);
    ASSERT_EQ(asked.size(), 3u);
    // The request carries the offset and then the piece length. The third one starts where the
    // data ends.
    EXPECT_EQ(asked[2].text(0), "1024");
    EXPECT_EQ(asked[2].text(1), "512");
  }
  // An answer without any field is a fault, unlike the short piece that ends a normal read.
  layer.answer(kFiscal, "S4", {});
  Utils::CmdBuf data;
  EXPECT_DRIVER_ERROR(device->doReadUniversalCounters(data), 242, L"Отсутствуют данные универсальных счетчиков");
}

TEST_F(UniversalCountersTest, ARegisterThatNeverEndsIsCutOff) {
  model.with(
      [](P5Sim::RegisterState& s) { s.universalCounters.pieceMode = P5Sim::UniversalCounters::PieceMode::AlwaysFull; });
  Utils::CmdBuf data;
  // The register never gives a sign of the end here, so the call returns only because the driver
  // stops asking and reports error 242.
  EXPECT_DRIVER_ERROR(device->doReadUniversalCounters(data), 242, L"");
}

TEST_F(UniversalCountersTest, AFilledCacheAnswersUntilItIsCleared) {
  model.with([](P5Sim::RegisterState& s) {
    // Sums are kept in millionths, so 1500000 reads as 1.5. Cell 6 is sell return with VAT 0: slot
    // 1 in layer 1, times the 4 slots of layer 2, plus slot 2, because mask 0x33 has two bits set
    // below bit 4. Sell with VAT 18 is slot 0 in both layers, cell 0.
    s.universalCounters.setSum(6, 1500000);
    s.universalCounters.setSum(0, 1);
  });
  add(LIBPLIX_PARAM_UC_LAYER_VALUE_1, LIBPLIX_RT_SELL_RETURN);
  add(LIBPLIX_PARAM_UC_LAYER_VALUE_2, LIBPLIX_TAX_VAT0);
  EXPECT_EQ(run(&Quen50FiscalPrinter::readUniversalCounterSum).first, (std::vector<std::string>{"65613 double 1.5"}));
  // With no cache filled, one sum costs the counters memory, the configuration and the state.
  EXPECT_EQ(layer.codes(kFiscal), (std::vector<std::string>{"S4", "S3", "S1"}));

  ASSERT_EQ(run(&Quen50FiscalPrinter::cacheUniversalCounters).second, 0);
  // The reset comes after the cache is filled, so from here on the register and the cache
  // disagree, and the value returned tells which of them answered.
  ASSERT_EQ(run(&Quen50FiscalPrinter::resetUniversalCounters).second, 0);
  EXPECT_EQ(model.state().universalCounters.resets, 1);
  layer.clearCommands();
  add(LIBPLIX_PARAM_UC_LAYER_VALUE_1, LIBPLIX_RT_SELL_RETURN);
  add(LIBPLIX_PARAM_UC_LAYER_VALUE_2, LIBPLIX_TAX_VAT0);
  EXPECT_EQ(run(&Quen50FiscalPrinter::readUniversalCounterSum).first, (std::vector<std::string>{"65613 double 1.5"}));
  add(LIBPLIX_PARAM_UC_LAYER_VALUE_1, LIBPLIX_RT_SELL);
  add(LIBPLIX_PARAM_UC_LAYER_VALUE_2, LIBPLIX_TAX_VAT18);
  EXPECT_EQ(run(&Quen50FiscalPrinter::readUniversalCounterSum).first,
            (std::vector<std::string>{"65613 double 0.000001"}));
  // Both sums came back without a single command since the list was cleared.
  EXPECT_TRUE(layer.codes(kFiscal).empty());

  ASSERT_EQ(run(&Quen50FiscalPrinter::clearUniversalCountersCache).second, 0);
  add(LIBPLIX_PARAM_UC_LAYER_VALUE_1, LIBPLIX_RT_SELL_RETURN);
  add(LIBPLIX_PARAM_UC_LAYER_VALUE_2, LIBPLIX_TAX_VAT0);
  // The same question now reaches the register, whose counters were reset, and gives 0 instead of
  // the cached 1.5.
  EXPECT_EQ(run(&Quen50FiscalPrinter::readUniversalCounterSum).first, (std::vector<std::string>{"65613 double 0"}));
}

TEST_F(UniversalCountersTest, ACounterNeedsALayerValueAndTheCellInsideTheData) {
  // A layer value of 0 counts as not given, so this input names no counter and is refused before
  // anything is read.
  add(LIBPLIX_PARAM_UC_LAYER_VALUE_3, 0);
  EXPECT_EQ(run(&Quen50FiscalPrinter::readUniversalCounterSum).second, 236);
  EXPECT_TRUE(layer.codes(kFiscal).empty());
  // Quantities split by receipt type only; the register's quantity region
  // holds four cells.
  model.with([](P5Sim::RegisterState& s) {
    // Flags 15 make layer 1 count quantities, "others" included. Layer 2 keeps flags 1, sums only,
    // so it takes no value below and does not move the cell.
    s.universalCounters.configuration[1] = P5Sim::bytesOf("15");
    s.universalCounters.setQuantity(2, 42);
  });
  add(LIBPLIX_PARAM_UC_LAYER_VALUE_1, LIBPLIX_UC_OTHERS);
  // "Others" takes the slot after the two set bits of mask 3, which is slot 2 and here also cell
  // 2.
  EXPECT_EQ(run(&Quen50FiscalPrinter::readUniversalCounterQuantity).first, (std::vector<std::string>{"65614 int 42"}));
  // Quantities start after the 96 bytes of sums, so cell 2 would occupy bytes 104 to 107, past the
  // 100 that are left.
  model.with([](P5Sim::RegisterState& s) { s.universalCounters.memory.resize(100); });
  add(LIBPLIX_PARAM_UC_LAYER_VALUE_1, LIBPLIX_UC_OTHERS);
  EXPECT_EQ(run(&Quen50FiscalPrinter::readUniversalCounterQuantity).second, 6);
}

}  // namespace
}  // namespace Plix10::FiscalPrinter::Quen::QueryTest
