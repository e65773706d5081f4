// The registration through the fiscal-storage query: the current
// registration as tags, filled from the registration result only where the
// storage holds no tag, and one tag's raw value with its type and name.
#include <gtest/gtest.h>

#include "driver/protocol5/queries/fn_query_test_rig.h"
#include "tools/p5sim/fiscal_storage.h"

namespace Plix10::FiscalPrinter::Quen::QueryTest {
namespace {

using P5Sim::Bytes;

class FnRegistrationQueryTest : public FnQueryRig {
 protected:
  void SetUp() override {
    FnQueryRig::SetUp();
    start();
  }
  Lines tlv(uint32_t registration, uint32_t tag, int* error = nullptr) {
    OwnedList in;
    in.add(LIBPLIX_PARAM_REGISTRATION_NUMBER, registration).add(LIBPLIX_PARAM_TAG_NUMBER, tag);
    return run(LIBPLIX_FNDT_REGISTRATION_TLV, in, error);
  }
};

const Lines kIdentity = {text(1037, L"0000000001012345"), text(1018, L"770000000001")};

TEST_F(FnRegistrationQueryTest, StoredTagsComeFirstAndTheResultFillsTheGaps) {
  struct Case {
    const char* name;
    uint8_t ffdCode;
    bool storesTaxSystems;
    Lines want;  // after the identity
  };
  const Case kCases[] = {
      {"FFD 1.2: every flag",
       4,
       true,
       {text(1048, L"OOO Test"),
        text(1009, L"Addr 1"),
        flag(1002, false),
        num(1062, 1),
        num(1209, 120),
        flag(1056, true),
        flag(1001, true),
        flag(1109, false),
        flag(1110, false),
        flag(1108, false),
        flag(LIBPLIX_PARAM_CATERING, true),
        flag(LIBPLIX_PARAM_WHOLESALE, false),
        flag(1207, true),
        flag(1193, false),
        flag(1126, false),
        flag(1221, false),
        flag(LIBPLIX_PARAM_TRADE_MARKED_PRODUCTS, true),
        flag(LIBPLIX_PARAM_PAWN_SHOP_ACTIVITY, false),
        flag(LIBPLIX_PARAM_INSURANCE_ACTIVITY, false),
        flag(LIBPLIX_PARAM_VENDING, true)}},
      {"FFD 1.05: no extended flags; tax systems from the result",
       2,
       false,
       {text(1048, L"OOO Test"), text(1009, L"Addr 1"), flag(1002, false), num(1209, 105), num(1062, 0x05),
        flag(1056, true), flag(1001, true), flag(1109, false), flag(1110, false), flag(1108, false)}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    storage([&c](P5Sim::FiscalStorage& s) {
      s.registrations[1].taxSystems = 0x05;
      s.registrations[1].workMode = 0x47;          // bits 0, 1, 2, 6; 1002 is stored as 0
      s.registrations[1].extendedWorkMode = 0x91;  // bits 0, 4, 7
      s.setParameter(1, 1002, {0x00});
      s.setParameter(1, 1009, P5Sim::bytesOf("  Addr 1  "));
      s.setParameter(1, 1209, {c.ffdCode});
      if (!c.storesTaxSystems) s.parameters.erase({1, 1062});
      // A registration without a machine number or a place of settlement.
      s.parameters.erase({1, 1036});
      s.parameters.erase({1, 1187});
    });
    Lines want = kIdentity;
    want.insert(want.end(), c.want.begin(), c.want.end());
    EXPECT_EQ(run(LIBPLIX_FNDT_REG_INFO), want);
    // One request per listed tag, in list order, then the result once.
    const auto requests = fnCalls(0x44);
    ASSERT_EQ(requests.size(), 21u);
    EXPECT_EQ(requests.front(), (Bytes{0x01, 0xF9, 0x03}));  // 1017
    EXPECT_EQ(requests.back(), (Bytes{0x01, 0xB9, 0x04}));   // 1209
    EXPECT_EQ(fnCalls(0x43), (std::vector<Bytes>{{0x01}}));
    storage([](P5Sim::FiscalStorage& s) { s.calls.clear(); });
  }
}

TEST_F(FnRegistrationQueryTest, AStorageOutsideFiscalModeGivesOnlyTheRegistersIdentity) {
  model.with([](P5Sim::RegisterState& state) { state.status.fnNotFiscal = true; });
  EXPECT_EQ(run(LIBPLIX_FNDT_REG_INFO), kIdentity);
  EXPECT_EQ(sent("32"), 0u);
  EXPECT_TRUE(model.state().fiscalStorage.calls.empty());
}

TEST_F(FnRegistrationQueryTest, AFailingRequestEndsTheQueryKeepingWhatCameBefore) {
  // Only "no such tag" means the tag is absent; any other refusal fails.
  storage([](P5Sim::FiscalStorage& s) { s.errors[0x43] = P5Sim::ResultCode::kFnInvalidFormat; });
  int error = 0;
  const Lines out = run(LIBPLIX_FNDT_REG_INFO, &error);
  EXPECT_NE(error, 0);
  EXPECT_EQ(out.back(), num(1209, 120));
}

TEST_F(FnRegistrationQueryTest, TagValueWithTheTableTypeAndName) {
  storage([](P5Sim::FiscalStorage& s) { s.setParameter(2, 1999, {0x01, 0x02}); });
  EXPECT_EQ(tlv(1, 1037),
            (Lines{line(LIBPLIX_PARAM_TAG_VALUE, L"fnarr 30 30 30 30 30 30 30 30 30 31 30 31 32 33 34 35"),
                   num(LIBPLIX_PARAM_TAG_TYPE, 1), text(LIBPLIX_PARAM_TAG_NAME, L"Регистрационный номер ККТ")}));
  EXPECT_EQ(fnCalls(0x44).back(), (Bytes{0x01, 0x0D, 0x04}));
  // A tag the table does not know: raw bytes, no name.
  EXPECT_EQ(tlv(2, 1999), (Lines{line(LIBPLIX_PARAM_TAG_VALUE, L"fnarr 01 02"), num(LIBPLIX_PARAM_TAG_TYPE, 2),
                                 text(LIBPLIX_PARAM_TAG_NAME, L"")}));
  EXPECT_EQ(fnCalls(0x44).back(), (Bytes{0x02, 0xCF, 0x07}));
}

TEST_F(FnRegistrationQueryTest, TagValueRefusals) {
  // Both inputs missing: the registration number is named.
  EXPECT_EQ(failure(LIBPLIX_FNDT_REGISTRATION_TLV), std::make_pair(8, missing(LIBPLIX_PARAM_REGISTRATION_NUMBER)));
  EXPECT_TRUE(sentOnlyStatusReads());

  // An answer without any record is damaged data, not an empty value.
  layer.answer(kFiscal, P5Sim::fnCode(0x44), {Bytes{}});
  int error = 0;
  EXPECT_TRUE(tlv(1, 1048, &error).empty());
  EXPECT_EQ(error, 5);
  layer.clear(kFiscal, P5Sim::fnCode(0x44));
  // A tag the storage does not hold: its refusal.
  EXPECT_TRUE(tlv(1, 1222, &error).empty());
  EXPECT_EQ(error, 123);
}

}  // namespace
}  // namespace Plix10::FiscalPrinter::Quen::QueryTest
