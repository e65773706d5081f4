// The fiscal-storage query on the device: who answers first, how the data
// type is chosen, and how the device learns which command reads stored
// documents.
#include <gtest/gtest.h>

#include "driver/capi/libplix10.h"
#include "driver/protocol5/queries/fn_query_test_rig.h"

namespace Plix10::FiscalPrinter::Quen::QueryTest {
namespace {

constexpr uint8_t kFnDocument = 0x40;
constexpr uint8_t kFnDocumentExtended = 0x50;

// An emulator that answers, declines (a negative error: says "not mine"
// without an error) or fails as the test says, and counts the requests it
// saw.
class EmulatorDouble : public Quen50NonFiscalEmulator {
 public:
  EmulatorDouble(int error, int& calls) : Quen50NonFiscalEmulator(nullptr), error_(error), calls_(calls) {}
  bool answerQuery(const Utils::Properties&, Utils::Properties& out, const Utils::Properties&) override {
    ++calls_;
    if (error_ < 0) return false;
    if (error_ != 0) throw Utils::Exception(error_, L"emulator");
    out.append(std::make_unique<Utils::StringProperty>(LIBPLIX_PARAM_SERIAL_NUMBER, L"placeholder"));
    return true;
  }

 private:
  int error_;
  int& calls_;
};

class FnQueryDataTest : public Rig {
 protected:
  int query(OwnedList& in, OwnedList& out) {
    return errorOf([&] { device->queryFNData(in, out, OwnedList()); });
  }
  int queryDocument(uint32_t number, OwnedList& out) {
    OwnedList in;
    in.add(LIBPLIX_PARAM_FN_DATA_TYPE, LIBPLIX_FNDT_DOCUMENT_BY_NUMBER).add(LIBPLIX_PARAM_DOCUMENT_NUMBER, number);
    return query(in, out);
  }
  // A receipt in the storage, with tag 1192 so that the long form shows.
  void storeReceipt() {
    model.with([](P5Sim::RegisterState& state) {
      P5Sim::FnDocument receipt;
      receipt.type = 3;
      receipt.operation = 1;
      receipt.sum = 12345;
      const uint32_t number = state.fiscalStorage.storeDocument(receipt).number;
      state.fiscalStorage.queries.additionalAttribute[number] = "ADDITIONAL-1192";
    });
  }
  uint32_t lastNumber() { return model.state().fiscalStorage.status.lastDocumentNumber; }
};

TEST_F(FnQueryDataTest, TheEmulatorIsAskedFirstAndOnlyItsNotMineLetsTheRegisterAnswer) {
  struct Case {
    const char* name;
    int emulatorError;
    int wantError;
    std::vector<int> wantIds;
    size_t wantSent;
  };
  const Case kCases[] = {
      {"answers", 0, 0, {LIBPLIX_PARAM_SERIAL_NUMBER}, 0},
      {"declines", -1, 0, {LIBPLIX_PARAM_SHIFT_NUMBER, LIBPLIX_PARAM_RECEIPT_NUMBER}, 1},
      {"declines by error 11", 11, 0, {LIBPLIX_PARAM_SHIFT_NUMBER, LIBPLIX_PARAM_RECEIPT_NUMBER}, 1},
      {"fails", 5, 5, {}, 0},
  };
  start();
  layer.answer(kFiscal, "11", {bytes("7"), bytes("42"), bytes("3"), bytes("9")});
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    int calls = 0;
    device->setNonFiscalEmulator(std::make_unique<EmulatorDouble>(c.emulatorError, calls));
    const size_t before = sent("11");
    OwnedList in, out;
    in.add(LIBPLIX_PARAM_FN_DATA_TYPE, LIBPLIX_FNDT_SHIFT);
    EXPECT_EQ(query(in, out), c.wantError);
    EXPECT_EQ(calls, 1);
    std::vector<int> ids;
    for (const Utils::Property* value : out) ids.push_back(value->id());
    EXPECT_EQ(ids, c.wantIds);
    EXPECT_EQ(sent("11") - before, c.wantSent);
  }
}

TEST_F(FnQueryDataTest, DataTypeIsTheLastOneGivenAndMustBeKnown) {
  start();
  layer.answer(kFiscal, "11", {bytes("7"), bytes("42"), bytes("3"), bytes("9")});
  {
    OwnedList in, out;
    EXPECT_EQ(query(in, out), 8);
  }
  for (uint32_t bad : {26u, 0xFFFFFFFFu}) {
    OwnedList in, out;
    in.add(LIBPLIX_PARAM_FN_DATA_TYPE, bad);
    try {
      device->queryFNData(in, out, OwnedList());
      ADD_FAILURE() << bad;
    } catch (const Utils::Exception& error) {
      EXPECT_EQ(error.code(), 11) << bad;
      EXPECT_EQ(error.description(), L"") << bad;
    }
  }
  // Only the no-storage emulator's status read comes before the refusal.
  for (const std::string& code : layer.codes(kFiscal)) EXPECT_EQ(code, "01");

  OwnedList in, out;
  in.add(LIBPLIX_PARAM_FN_DATA_TYPE, 26).add(LIBPLIX_PARAM_FN_DATA_TYPE, LIBPLIX_FNDT_DOCUMENTS_COUNT_IN_SHIFT);
  EXPECT_EQ(query(in, out), 0);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out.values[0]->asInteger(), 9u);
}

TEST_F(FnQueryDataTest, AStorageThatRefusesTheExtendedCommandIsReadInThePlainFormUntilReset) {
  start();
  storeReceipt();
  model.with([](P5Sim::RegisterState& state) {
    state.fiscalStorage.errors[kFnDocumentExtended] = P5Sim::ResultCode::kFnInvalidCommand;
  });
  OwnedList first, second, third;
  EXPECT_EQ(queryDocument(lastNumber(), first), 0);
  EXPECT_EQ(fnCalls(kFnDocumentExtended).size(), 1u);
  EXPECT_EQ(fnCalls(kFnDocument).size(), 1u);
  EXPECT_TRUE(first.isExists(LIBPLIX_PARAM_HAS_OFD_TICKET));

  EXPECT_EQ(queryDocument(lastNumber(), second), 0);
  EXPECT_EQ(fnCalls(kFnDocumentExtended).size(), 1u);
  EXPECT_EQ(fnCalls(kFnDocument).size(), 2u);

  device->resetCachedAttrubutes();
  model.with([](P5Sim::RegisterState& state) { state.fiscalStorage.errors.clear(); });
  EXPECT_EQ(queryDocument(lastNumber(), third), 0);
  EXPECT_EQ(fnCalls(kFnDocumentExtended).size(), 2u);
  EXPECT_TRUE(third.isExists(1192));
}

// A failed exchange says nothing about what the storage supports: the
// next document query must try the extended command again, or every later
// query would silently lose the archive, the sums and tag 1192.
TEST_F(FnQueryDataTest, AFailureThatIsNoRefusalLeavesTheDocumentCommandUnsettled) {
  struct Case {
    const char* name;
    int error;
  };
  const Case kCases[] = {{"update running", 226}, {"connection lost", 241}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    Settings settings;
    settings.AutoReconnect = false;
    start(kSomeRealModel, settings);
    storeReceipt();
    if (c.error == 241) {
      reg.addFault({P5Sim::FaultKind::CloseConnection, 0xC3});
    } else {
      device->setUpdateTID(1);  // no thread of this test
    }
    OwnedList failed;
    EXPECT_EQ(queryDocument(lastNumber(), failed), c.error);
    EXPECT_TRUE(fnCalls(kFnDocument).empty());
    device->setUpdateTID(0);
    if (!device->transport()->isOpened()) device->transport()->open();

    OwnedList first, second;
    EXPECT_EQ(queryDocument(lastNumber(), first), 0);
    EXPECT_EQ(queryDocument(lastNumber(), second), 0);
    EXPECT_TRUE(first.isExists(1192));
    EXPECT_TRUE(second.isExists(1192));
    EXPECT_TRUE(fnCalls(kFnDocument).empty());
    device->close();
    model.with([](P5Sim::RegisterState& state) { state.fiscalStorage = P5Sim::FiscalStorage(); });
  }
}

}  // namespace
}  // namespace Plix10::FiscalPrinter::Quen::QueryTest
