/*
 * Exercises the non-fiscal emulator against the simulated register: which data types it answers,
 * with which properties in which order, and which queries it declines or fails. The fixture first
 * puts the register into the state without storage and outside fiscal mode, then starts the
 * device. Each test passes input parameters to the emulator and checks the resulting error code
 * and one output list held by the fixture. That list keeps what earlier queries appended, so tests
 * reset it between queries whose contents they compare.
 */
#include "driver/protocol5/queries/quen50_non_fiscal_emulator.h"

#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "driver/capi/libplix10.h"
#include "driver/frame/tag_info.h"
#include "driver/params/array_property.h"
#include "driver/protocol5/queries/query_test_rig.h"

namespace Plix10::FiscalPrinter::Quen::QueryTest {
namespace {

class NonFiscalEmulatorTest : public Rig {
 protected:
  void SetUp() override {
    Rig::SetUp();
    // The state is in place before the device starts; a test that needs another one changes the
    // model afterwards.
    model.with([](P5Sim::RegisterState& s) {
      s.status.noFiscalStorage = true;
      s.status.fiscal = false;
    });
    start(kSomeRealModel);
  }
  // Runs even after a failed ASSERT has left a test early with properties still in the list.
  ~NonFiscalEmulatorTest() override { out.reset(); }

  // Asks the emulator; answers the error code (0 when it answered, 11 when
  // it declined, as the device then hands the query to the register).
  int ask(std::vector<std::pair<int, uint32_t>> values) {
    Utils::Properties in, user;
    // Call order and duplicates are kept, which LastDataTypeCounts relies on.
    for (const auto& [id, value] : values) in.append(std::make_unique<Utils::IntegerProperty>(id, value));
    // A false answer is turned into an exception, so that declining and failing both come back as
    // one code. A test therefore cannot tell a declined query from one where the emulator itself
    // throws LIBPLIX_ERROR_NOT_SUPPORTED.
    const int code = errorOf([&] {
      if (!device->nonFiscalEmulator().answerQuery(in, out, user))
        throw Utils::Exception(LIBPLIX_ERROR_NOT_SUPPORTED, L"");
    });
    in.reset();
    return code;
  }
  int askType(uint32_t type) { return ask({{LIBPLIX_PARAM_FN_DATA_TYPE, type}}); }
  // Keeps the order of the output list, so comparing against a vector also catches a missing,
  // extra or swapped property.
  std::vector<int> ids() const {
    std::vector<int> result;
    for (const Utils::Property* value : out) result.push_back(value->id());
    return result;
  }
  // Uses EXPECT because gtest's ASSERT macros need a void function. A missing id is reported as a
  // failure and replaced by a dummy property, so the test goes on without a null dereference.
  const Utils::Property& value(int id) const {
    const Utils::Property* found = out.get(id);
    EXPECT_NE(found, nullptr) << id;
    // Static, because a reference to it leaves the function.
    static Utils::IntegerProperty none(0, 0);
    return found ? *found : none;
  }

  // Shared by all queries of a test; ask() appends to it and does not empty it.
  Utils::Properties out;
};

TEST_F(NonFiscalEmulatorTest, AvailableOnlyWithoutStorageAndNotFiscal) {
  struct Case {
    bool noStorage;
    bool fiscal;
    bool available;
  };
  // All four combinations of the two flags: only a register that lacks storage and is also not
  // fiscal gets the emulator.
  const Case cases[] = {{true, false, true}, {false, false, false}, {true, true, false}, {false, true, false}};
  for (const Case& c : cases) {
    model.with([&](P5Sim::RegisterState& s) {
      s.status.noFiscalStorage = c.noStorage;
      s.status.fiscal = c.fiscal;
    });
    EXPECT_EQ(device->nonFiscalEmulator().isAvailable(), c.available);
    // A register the emulator does not stand in for answers every type itself.
    EXPECT_EQ(askType(LIBPLIX_FNDT_SHIFT), c.available ? 0 : LIBPLIX_ERROR_NOT_SUPPORTED);
    // The available case has appended the shift answer; drop it before the next round.
    out.reset();
  }
  // Repeats what the last row already set, so that the check below does not depend on the order of
  // the table. An available emulator answers the same empty query with
  // LIBPLIX_ERROR_NO_REQUIRED_PARAM, as the next test shows.
  model.with([](P5Sim::RegisterState& s) { s.status.noFiscalStorage = false; });
  EXPECT_EQ(ask({}), LIBPLIX_ERROR_NOT_SUPPORTED);  // the availability test comes first
}

TEST_F(NonFiscalEmulatorTest, DeclinedTypesAppendNothing) {
  for (uint32_t type : {4u, 5u, 10u, 12u, 17u, 18u, 19u, 20u, 21u, 22u, 24u, 25u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(type);
    EXPECT_EQ(askType(type), LIBPLIX_ERROR_NOT_SUPPORTED);
    // The list is not reset within the loop, so a property left by any earlier type would show
    // here too.
    EXPECT_TRUE(out.empty());
  }
  EXPECT_EQ(ask({}), LIBPLIX_ERROR_NO_REQUIRED_PARAM);
}

TEST_F(NonFiscalEmulatorTest, AnsweredTypesInOrder) {
  struct Case {
    uint32_t type;
    std::vector<int> ids;
  };
  // The ids are in the exact order expected from the emulator. The registration info row lists
  // fiscal tag numbers, since that answer uses the tags themselves as property ids.
  const Case cases[] = {
      {LIBPLIX_FNDT_OFD_EXCHANGE_STATUS,
       {LIBPLIX_PARAM_OFD_EXCHANGE_STATUS, LIBPLIX_PARAM_OFD_MESSAGE_READ, LIBPLIX_PARAM_DOCUMENTS_COUNT,
        LIBPLIX_PARAM_DOCUMENT_NUMBER, LIBPLIX_PARAM_DATE_TIME}},
      {LIBPLIX_FNDT_FN_INFO,
       {LIBPLIX_PARAM_FN_FLAGS, LIBPLIX_PARAM_FN_STATE, LIBPLIX_PARAM_FN_NEED_REPLACEMENT,
        LIBPLIX_PARAM_FN_RESOURCE_EXHAUSTED, LIBPLIX_PARAM_FN_MEMORY_OVERFLOW, LIBPLIX_PARAM_FN_OFD_TIMEOUT,
        LIBPLIX_PARAM_FN_CRITICAL_ERROR, LIBPLIX_PARAM_SERIAL_NUMBER, LIBPLIX_PARAM_FN_VERSION, LIBPLIX_PARAM_FN_TYPE,
        LIBPLIX_PARAM_FN_EXECUTION, LIBPLIX_PARAM_FN_CONTAINS_KEYS_UPDATER_SERVER_URI}},
      {LIBPLIX_FNDT_LAST_REGISTRATION,
       {LIBPLIX_PARAM_REGISTRATIONS_COUNT, LIBPLIX_PARAM_DATE_TIME, LIBPLIX_PARAM_DOCUMENT_NUMBER}},
      {LIBPLIX_FNDT_SHIFT, {LIBPLIX_PARAM_SHIFT_NUMBER, LIBPLIX_PARAM_RECEIPT_NUMBER}},
      {LIBPLIX_FNDT_FFD_VERSIONS,
       {LIBPLIX_PARAM_DEVICE_FFD_VERSION, LIBPLIX_PARAM_FN_FFD_VERSION, LIBPLIX_PARAM_FFD_VERSION,
        LIBPLIX_PARAM_DATE_TIME, LIBPLIX_PARAM_DEVICE_MIN_FFD_VERSION, LIBPLIX_PARAM_DEVICE_MAX_FFD_VERSION,
        LIBPLIX_PARAM_VERSION, LIBPLIX_PARAM_FN_MAX_FFD_VERSION}},
      {LIBPLIX_FNDT_VALIDITY,
       {LIBPLIX_PARAM_REGISTRATIONS_REMAIN, LIBPLIX_PARAM_REGISTRATIONS_COUNT, LIBPLIX_PARAM_DATE_TIME}},
      {LIBPLIX_FNDT_REG_INFO, {1060, 1009, 1017, 1018, 1046, 1048, 1117, 1187, 1037, 1036, 1062,
                               1209, 1001, 1057, 1002, 1056, 1108, 1109, 1110, 1126, 1193, 1207}},
      {LIBPLIX_FNDT_ERRORS,
       {LIBPLIX_PARAM_DATE_TIME, LIBPLIX_PARAM_NETWORK_ERROR, LIBPLIX_PARAM_NETWORK_ERROR_TEXT, LIBPLIX_PARAM_OFD_ERROR,
        LIBPLIX_PARAM_OFD_ERROR_TEXT, LIBPLIX_PARAM_FN_ERROR, LIBPLIX_PARAM_FN_ERROR_TEXT}},
      {LIBPLIX_FNDT_ERROR_DETAIL, {LIBPLIX_PARAM_FN_ERROR_DATA}},
      {LIBPLIX_FNDT_VALIDITY_DAYS, {LIBPLIX_PARAM_FN_DAYS_REMAIN}},
      {LIBPLIX_FNDT_RECEIPT_SIZE, {LIBPLIX_PARAM_RECEIPT_SIZE}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    out.reset();
    // ASSERT, as comparing the ids of a failed query would only add noise.
    ASSERT_EQ(askType(c.type), 0);
    EXPECT_EQ(ids(), c.ids);
    for (const Utils::Property* v : out) {
      EXPECT_TRUE(v->isPrintable());
      EXPECT_FALSE(v->isUser());
    }
  }
}

TEST_F(NonFiscalEmulatorTest, ValuesOfKind) {
  ASSERT_EQ(askType(LIBPLIX_FNDT_REG_INFO), 0);
  EXPECT_EQ(value(1062).type(), Utils::Property::TypeInteger);
  EXPECT_EQ(value(1062).asInteger(), 55u);
  EXPECT_EQ(value(1209).asInteger(), 110u);
  EXPECT_EQ(value(1001).asInteger(), 0u);
  EXPECT_EQ(value(1048).asString(), L"Пользователь");
  EXPECT_EQ(value(1037).asString(), L"0000000001007644");
  out.reset();
  ASSERT_EQ(askType(LIBPLIX_FNDT_FFD_VERSIONS), 0);
  // The version is the model number the fixture started the device with, not a constant of the
  // emulator.
  EXPECT_EQ(value(LIBPLIX_PARAM_VERSION).asInteger(), static_cast<uint32_t>(kSomeRealModel));
  EXPECT_EQ(value(LIBPLIX_PARAM_FN_MAX_FFD_VERSION).asInteger(), 110u);
  EXPECT_EQ(value(LIBPLIX_PARAM_DATE_TIME).type(), Utils::Property::TypeDateTime);
  EXPECT_EQ(value(LIBPLIX_PARAM_DATE_TIME).asTime_t(), 1490054400);
  out.reset();
  ASSERT_EQ(askType(LIBPLIX_FNDT_ERRORS), 0);
  // This time depends on the register's clock: ClockFaultLeavesTheListAsItWas makes the same query
  // fail by breaking the clock.
  EXPECT_EQ(value(LIBPLIX_PARAM_DATE_TIME).asTime_t(), 1768473000);
  EXPECT_EQ(value(LIBPLIX_PARAM_FN_ERROR_TEXT).asString(), L"Ошибок нет");
  out.reset();
  ASSERT_EQ(askType(LIBPLIX_FNDT_ERROR_DETAIL), 0);
  EXPECT_EQ(value(LIBPLIX_PARAM_FN_ERROR_DATA).type(), Utils::Property::TypeArray);
  // No error data means an empty array property, not a missing one.
  EXPECT_EQ(value(LIBPLIX_PARAM_FN_ERROR_DATA).asArray().size(), 0u);
}

TEST_F(NonFiscalEmulatorTest, TagValueFromThePlaceholder) {
  // Both types must give the same answers for a single tag.
  for (uint32_t type : {LIBPLIX_FNDT_TAG_VALUE, LIBPLIX_FNDT_REGISTRATION_TLV}) {
    SCOPED_TRACE(type);
    out.reset();
    ASSERT_EQ(ask({{LIBPLIX_PARAM_FN_DATA_TYPE, type}, {LIBPLIX_PARAM_TAG_NUMBER, 1062}}), 0);
    EXPECT_EQ(ids(), (std::vector<int>{LIBPLIX_PARAM_TAG_VALUE, LIBPLIX_PARAM_TAG_TYPE, LIBPLIX_PARAM_TAG_NAME,
                                       LIBPLIX_PARAM_TAG_IS_COMPLEX, LIBPLIX_PARAM_TAG_IS_REPEATABLE}));
    EXPECT_EQ(value(LIBPLIX_PARAM_TAG_VALUE).subType(), 1);
    // 0x37 is 55, the value ValuesOfKind reads for tag 1062 as an integer; here it comes as the
    // raw tag bytes.
    EXPECT_EQ(value(LIBPLIX_PARAM_TAG_VALUE).asArray().buffer(), (std::vector<uint8_t>{0x37}));
    EXPECT_EQ(value(LIBPLIX_PARAM_TAG_TYPE).asInteger(), 5u);
    EXPECT_EQ(value(LIBPLIX_PARAM_TAG_NAME).asString(), std::wstring(tagInfo(1062).name));
    EXPECT_FALSE(value(LIBPLIX_PARAM_TAG_IS_COMPLEX).asBool());
    out.reset();
    ASSERT_EQ(ask({{LIBPLIX_PARAM_FN_DATA_TYPE, type}, {LIBPLIX_PARAM_TAG_NUMBER, 1018}}), 0);
    // A text tag comes as its characters, one byte each, and reports type 1 where the numeric tag
    // above reports 5.
    EXPECT_EQ(value(LIBPLIX_PARAM_TAG_VALUE).asArray().buffer(), P5Sim::bytesOf("112233445573"));
    EXPECT_EQ(value(LIBPLIX_PARAM_TAG_TYPE).asInteger(), 1u);
    out.reset();
    // Tag 1008 is not among the tags of the registration info answer, so it is declined; leaving
    // out the tag number is an error instead.
    EXPECT_EQ(ask({{LIBPLIX_PARAM_FN_DATA_TYPE, type}, {LIBPLIX_PARAM_TAG_NUMBER, 1008}}), LIBPLIX_ERROR_NOT_SUPPORTED);
    EXPECT_EQ(ask({{LIBPLIX_PARAM_FN_DATA_TYPE, type}}), LIBPLIX_ERROR_NO_REQUIRED_PARAM);
    EXPECT_TRUE(out.empty());
  }
}

TEST_F(NonFiscalEmulatorTest, LastDataTypeCounts) {
  // The data type is given twice and the second one wins: the answer holds the remaining days.
  ASSERT_EQ(ask({{LIBPLIX_PARAM_FN_DATA_TYPE, LIBPLIX_FNDT_LAST_RECEIPT},
                 {LIBPLIX_PARAM_FN_DATA_TYPE, LIBPLIX_FNDT_VALIDITY_DAYS}}),
            0);
  EXPECT_EQ(value(LIBPLIX_PARAM_FN_DAYS_REMAIN).asInteger(), 500u);
}

// Without documents of its own the emulator leaves a document by number to
// the register's query, which answers it from the storage.
TEST_F(NonFiscalEmulatorTest, DocumentByNumberIsLeftToTheRegister) {
  // The missing document number is reported before the query is declined, so the caller sees the
  // parameter error.
  EXPECT_EQ(askType(LIBPLIX_FNDT_DOCUMENT_BY_NUMBER), LIBPLIX_ERROR_NO_REQUIRED_PARAM);
  EXPECT_EQ(ask({{LIBPLIX_PARAM_FN_DATA_TYPE, LIBPLIX_FNDT_DOCUMENT_BY_NUMBER}, {LIBPLIX_PARAM_DOCUMENT_NUMBER, 3}}),
            LIBPLIX_ERROR_NOT_SUPPORTED);
  EXPECT_TRUE(out.empty());
}

TEST_F(NonFiscalEmulatorTest, ClockFaultLeavesTheListAsItWas) {
  model.with([](P5Sim::RegisterState& s) { s.clock.faulty = true; });
  // The clock's error reaches the caller as it is, not as a declined query. The date comes first
  // in this answer, yet nothing may be left in the list.
  EXPECT_EQ(askType(LIBPLIX_FNDT_ERRORS), 179);
  EXPECT_TRUE(out.empty());
}

}  // namespace
}  // namespace Plix10::FiscalPrinter::Quen::QueryTest
