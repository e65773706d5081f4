/*
 * Drives the simulated register through framed exchanges with a test client and checks the raw
 * answers and the state left behind. A command passes from the register to the command layer,
 * whose table rows are tried first, and then to the model, which answers from its records. Tests
 * set those records through with() and read them back through state(), which hands out a copy
 * taken under the lock. A copy therefore shows only what happened before it was taken, so a check
 * after a later command needs a new one.
 */
#include "tools/p5sim/register_model.h"

#include <string>

#include <gtest/gtest.h>

#include "driver/utils/cmd_buf_test_bytes.h"
#include "tools/p5sim/test_client.h"

namespace P5Sim {
namespace {

using Plix10::Utils::TestBytes::hex;
using Testing::exchange;
using Testing::text;

class RegisterModelTest : public ::testing::Test {
 protected:
  // Without this the layer has only its own table, and the commands below would not reach the
  // model's records.
  void SetUp() override { model.attach(layer); }

  // Returns the answer's data as sent, before it is split into fields, so the expected texts show
  // the ";" that ends each field and any escapes. A refusal fails the test but does not stop it.
  std::string answerText(const std::string& code, const std::vector<Bytes>& fields = {}) {
    const Testing::Exchanged got = exchange(reg, kFiscalChannel, code, fields);
    EXPECT_EQ(got.code, ResultCode::kSuccess) << code;
    return text(got.data);
  }

  // The order matters: the layer is built on the register and answers from the model, so it is
  // declared last and destroyed first, while both still exist.
  Register reg;
  RegisterModel model;
  CommandLayer layer{reg};
};

// The second field of "01" is the flag word: 2 is the fiscal bit alone, with the operator bit (1)
// and the shift bits (4 and 8) clear.
TEST_F(RegisterModelTest, DefaultIsARegisteredRegisterWithAClosedShift) {
  EXPECT_EQ(answerText("01"), "0;2;0;0;");
  EXPECT_EQ(answerText("21"), "00106100000123;QUEN-50F;");
  EXPECT_EQ(answerText("31"), "0000000001012345;770000000001;");
  EXPECT_EQ(answerText("32"), "1;150126103000;1;");
  EXPECT_EQ(answerText("34"), "4;4;4;");
}

// The wanted numbers are sums over the default fiscal bit 2: an open and expired shift gives 2 + 4
// + 8 = 14, a storage that is not fiscal 2 + 32 = 34, a missing one 2 + 64 = 66. An interrupted
// document adds 256 to its type, so type 12 is sent as 268. The fifth field appears only once it
// is set.
TEST_F(RegisterModelTest, StatusWordCarriesEveryNamedBitAndTheOptionalFifthField) {
  struct Case {
    const char* name;
    void (*change)(StatusWord&);
    const char* want;
  };
  const Case kCases[] = {
      {"operator", [](StatusWord& s) { s.operatorRegistered = true; }, "0;3;0;0;"},
      {"not fiscal", [](StatusWord& s) { s.fiscal = false; }, "0;0;0;0;"},
      {"shift open and expired",
       [](StatusWord& s) {
         s.shiftOpen = true;
         s.shiftExpired = true;
       },
       "0;14;0;0;"},
      {"storage not fiscal", [](StatusWord& s) { s.fnNotFiscal = true; }, "0;34;0;0;"},
      {"no storage", [](StatusWord& s) { s.noFiscalStorage = true; }, "0;66;0;0;"},
      {"other bits", [](StatusWord& s) { s.otherFlags = 0x80000000u; }, "0;2147483650;0;0;"},
      {"fatal, interrupted correction receipt, operations",
       [](StatusWord& s) {
         s.fatal = (1u << 16) | 1u;
         s.documentType = kDocumentInterrupted | 12;
         s.availableOperations = 0x3F;
       },
       "65537;2;268;63;"},
      {"fifth field", [](StatusWord& s) { s.extra = 7; }, "0;2;0;0;7;"},
  };
  for (const auto& c : kCases) {
    model.with([&](RegisterState& state) {
      // Starts each case from the defaults, so that bits set by the case before do not add to this
      // one's sum.
      state.status = StatusWord{};
      c.change(state.status);
    });
    EXPECT_EQ(answerText("01"), c.want) << c.name;
  }
}

// An empty serial still sends its closing ";", which keeps the model name in the second place.
// Inside a value ";" is sent as 7E 3B, while the control byte 01 and the slash go out unchanged.
// The decoded first field must equal the serial that was set.
TEST_F(RegisterModelTest, IdentityAnswersEmptyAndHostileSerialsAsSet) {
  struct Case {
    Bytes serial;
    bool modelName;
    const char* want;
  };
  const Case kCases[] = {
      {{}, true, "3B 51 55 45 4E 2D 35 30 46 3B"},
      {bytesOf("../x"), false, "2E 2E 2F 78 3B"},
      {{'a', 0x01, ';', '/'}, false, "61 01 7E 3B 2F 3B"},
  };
  for (const auto& c : kCases) {
    model.with([&](RegisterState& state) {
      state.identity.serialNumber = c.serial;
      state.identity.sendsModelName = c.modelName;
    });
    const Testing::Exchanged got = exchange(reg, kFiscalChannel, "21");
    EXPECT_EQ(hex(got.data), c.want);
    ASSERT_FALSE(got.fields.empty());
    EXPECT_EQ(got.fields[0], c.serial);
  }
}

// The name holds the separator itself, so it arrives whole only if the escape is undone before it
// is stored. The empty second field is accepted as a cashier without a taxpayer number, and the
// login turns the flag word from 2 into 3.
TEST_F(RegisterModelTest, CashierLoginStoresTheCashierAndRegistersTheOperator) {
  EXPECT_EQ(answerText("B1", {bytesOf("Kassir;1"), {}}), "");
  const RegisterState state = model.state();
  EXPECT_EQ(text(state.cashier.name), "Kassir;1");
  EXPECT_TRUE(state.cashier.vatin.empty());
  EXPECT_EQ(state.cashier.logins, 1);
  EXPECT_EQ(answerText("01"), "0;3;0;0;");
  // A login without a name is not a command the register can read.
  EXPECT_EQ(exchange(reg, kFiscalChannel, "B1").code, ResultCode::kInvalidFormat);
  // Asks for the state again, because the copy above was taken before the refused login and could
  // not show a change.
  EXPECT_EQ(model.state().cashier.logins, 1);
}

// The version and the tag value both contain 3B and 7E, the separator and the escape byte, so a
// mistake in unescaping would alter the stored bytes. "aA" adds to the document's tags and "bS" to
// the sales notice's, each in order of arrival.
TEST_F(RegisterModelTest, RecordsDriverVersionAndTagsAsTheyArrived) {
  const Bytes version{5, 12, 3, 0x3B, 0x7E, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(exchange(reg, kSystemChannel, "!a", {version}).code, ResultCode::kSuccess);
  // "!a" belongs to the system channel; the fiscal one does not know it.
  EXPECT_EQ(exchange(reg, kFiscalChannel, "!a", {version}).code, ResultCode::kNotSupported);
  const Bytes tlv{0xFD, 0x03, 0x03, 0x00, 0x3B, 0x7E, 0x41};  // tag 1021, "; ~ A"
  answerText("aA", {bytesOf("0"), tlv});
  answerText("aA", {bytesOf("3"), {0x03, 0x00, 0x01, 0x00, 0x07}});
  answerText("bS", {bytesOf("0"), tlv});
  EXPECT_EQ(exchange(reg, kFiscalChannel, "aA", {bytesOf("0")}).code, ResultCode::kInvalidFormat);

  const RegisterState state = model.state();
  ASSERT_EQ(state.driverVersion.announced.size(), 1u);
  EXPECT_EQ(state.driverVersion.announced[0], version);
  // Two, not three: the "aA" that came without its tag field was refused and left nothing in the
  // log.
  ASSERT_EQ(state.tags.document.size(), 2u);
  EXPECT_EQ(text(state.tags.document[0].kind), "0");
  EXPECT_EQ(hex(state.tags.document[0].tlv), "FD 03 03 00 3B 7E 41");
  EXPECT_EQ(text(state.tags.document[1].kind), "3");
  ASSERT_EQ(state.tags.salesNotice.size(), 1u);
  EXPECT_EQ(state.tags.salesNotice[0].tlv, tlv);
}

// Only the count changes in "32", since the date and document number keep their defaults. With the
// three codes switched off, "34" shrinks to the single code in use.
TEST_F(RegisterModelTest, RegistrationAnswersFollowTheirRecord) {
  model.with([](RegisterState& state) {
    state.registration.count = 3;
    state.registration.usedFfd = "3";
    state.registration.reportsThreeFfdCodes = false;
  });
  EXPECT_EQ(answerText("32"), "3;150126103000;1;");
  EXPECT_EQ(answerText("34"), "3;");
}

// The call log grows even when the script is refused or unknown, hence three entries for one
// success. A call without a second field is logged with no parameter at all, which differs from an
// empty one.
TEST_F(RegisterModelTest, ScriptsAnswerPerIdAndRecordEveryCall) {
  model.with([](RegisterState& state) {
    state.scripts.answers["1002"] = Reply::ok({bytesOf("42"), {}});
    state.scripts.answers["7"] = Reply::refused(0x4801);
  });
  EXPECT_EQ(answerText("Q2", {bytesOf("1002"), {0x00, 0x80, 0x00, 0x00}}), "42;;");
  EXPECT_EQ(exchange(reg, kFiscalChannel, "Q2", {bytesOf("7")}).code, 0x4801);
  EXPECT_EQ(exchange(reg, kFiscalChannel, "Q2", {bytesOf("9")}).code, ResultCode::kNoSuchScript);
  const RegisterState state = model.state();
  ASSERT_EQ(state.scripts.calls.size(), 3u);
  EXPECT_EQ(state.scripts.calls[0].id, "1002");
  ASSERT_TRUE(state.scripts.calls[0].parameter);
  EXPECT_EQ(hex(*state.scripts.calls[0].parameter), "00 80 00 00");
  EXPECT_FALSE(state.scripts.calls[1].parameter);
}

// The scripts are listed by index; an index past the last is refused as a
// field the register cannot take, with no scripts stored at index 0.
TEST_F(RegisterModelTest, ScriptListEndsWithTheFormatRefusal) {
  EXPECT_EQ(exchange(reg, kFiscalChannel, "Q4", {bytesOf("0")}).code, ResultCode::kInvalidFormat);
  // "Q4" lists the scripts held by the information commands, a record separate from the answers
  // that "Q2" looks up.
  model.with([](RegisterState& state) { state.info.scripts[0] = {bytesOf("s"), {0x01}, bytesOf("1")}; });
  EXPECT_EQ(exchange(reg, kFiscalChannel, "Q4", {bytesOf("0")}).code, ResultCode::kSuccess);
  EXPECT_EQ(exchange(reg, kFiscalChannel, "Q4", {bytesOf("1")}).code, ResultCode::kInvalidFormat);
}

// The firmware store answers blocks by offset and length, empty past its end.
TEST_F(RegisterModelTest, FirmwareStoreAnswersItsBlocks) {
  model.with([](RegisterState& state) { state.firmwareLoading.store.bytes = {1, 2, 3, 4, 5}; });
  struct Case {
    const char* offset;
    const char* length;
    uint16_t code;
    std::string data;
  };
  // The store holds five bytes, so nine bytes asked from offset 3 give only the last two, 04 and
  // 05. Offset 5 is just past the end and succeeds with an empty field, while an offset that is
  // not a number is refused.
  const Case cases[] = {
      {"0", "2", ResultCode::kSuccess, "\x01\x02;"},
      {"3", "9", ResultCode::kSuccess, "\x04\x05;"},
      {"5", "4", ResultCode::kSuccess, ";"},
      {"x", "4", ResultCode::kInvalidFormat, ""},
  };
  for (const Case& c : cases) {
    const Testing::Exchanged got = exchange(reg, kSystemChannel, "\x22\x34", {bytesOf(c.offset), bytesOf(c.length)});
    EXPECT_EQ(got.code, c.code) << c.offset;
    if (c.code == ResultCode::kSuccess) {
      EXPECT_EQ(text(got.data), c.data) << c.offset;
    }
  }
  // Three reads for four requests: the one with the unreadable offset is not recorded.
  EXPECT_EQ(model.state().firmwareLoading.store.reads.size(), 3u);
}

// The refused login must leave the model untouched, so the count stays 0 until the single-use row
// is spent. The layer's own log still holds both commands, whichever side answered them.
TEST_F(RegisterModelTest, TableRowsGoBeforeTheModel) {
  // A refusal set up for one login; the model takes the next one.
  layer.refuse(kFiscalChannel, "B1", WireCode::of(0x4232), Times::once());
  EXPECT_EQ(exchange(reg, kFiscalChannel, "B1", {bytesOf("A")}).code, 0x4232);
  EXPECT_EQ(model.state().cashier.logins, 0);
  EXPECT_EQ(answerText("B1", {bytesOf("A")}), "");
  EXPECT_EQ(model.state().cashier.logins, 1);
  EXPECT_EQ(layer.codes(kFiscalChannel), (std::vector<std::string>{"B1", "B1"}));
}

}  // namespace
}  // namespace P5Sim
