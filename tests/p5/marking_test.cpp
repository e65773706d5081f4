// Marking-code checks through the C interface against the simulated register
// and a framed marking server on 127.0.0.1: the operations with the engine
// that the settings and the register's server group choose at open.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/p5/model_register_fixture.h"
#include "tools/p5sim/framed_server.h"

namespace {

using P5Sim::Bytes;
using P5Sim::bytesOf;

// Leading separator for the codes under test. The expected field of "U@" has none in front, so a
// begun check must drop it before sending.
const std::wstring GS = L"\x1D";
const std::string kShortCode(29, 'a');

// Each test gets a running server and a register that answers "U0". The helpers set inputs through
// the C interface and read results back either through it or from the simulator's state.
class MarkingThroughCInterface : public P5Test::ModelRegisterTest {
 protected:
  void SetUp() override {
    ModelRegisterTest::SetUp();
    // A failed assertion in the base SetUp only returns from that function, so without this check
    // the set-up would go on with a half-built fixture.
    if (HasFatalFailure()) return;
    layer.answer(P5Sim::kFiscalChannel, "U0", {});
    serverPort = server.start();
    // Zero or less means the server did not start. Later helpers put this port into the register's
    // answer, so the test must stop here.
    ASSERT_GT(serverPort, 0);
  }
  void TearDown() override {
    ModelRegisterTest::TearDown();
    server.stop();
  }

  // Passing true selects the engine that works through the storage, false the register's own. The
  // assertions return only from this helper, so a test goes on after a failed open. Answers needed
  // during open, such as those of serverGroup, have to be in place before the call.
  void open(bool validateWithStorage = false) {
    const std::wstring settings = L"{\"Model\":57,\"Port\":2,\"IPAddress\":\"127.0.0.1\",\"IPPort\":" +
                                  std::to_wstring(port) + L",\"ValidateMarksWithFnmOnly\":" +
                                  (validateWithStorage ? L"true" : L"false") + L"}";
    ASSERT_EQ(libplix_set_settings(handle, settings.c_str()), 0);
    ASSERT_EQ(libplix_open(handle), 0) << libplix_error_code(handle) << " " << errorText().size();
  }
  // The register's marking-server group ")C": its fields 4 and 5.
  void serverGroup(size_t fieldCount) {
    // The count decides how much of the address the register knows: 6 fills both index 4 (host)
    // and index 5 (port), while 5 ends at index 4 and leaves the port out. Fields before these
    // hold "0".
    std::vector<Bytes> fields(fieldCount, bytesOf("0"));
    if (fieldCount > 4) fields[4] = bytesOf("127.0.0.1");
    if (fieldCount > 5) fields[5] = bytesOf(std::to_string(serverPort));
    layer.answer(P5Sim::kSystemChannel, ")C", fields);
    layer.answer(P5Sim::kSystemChannel, ")G", {bytesOf("0"), bytesOf("1"), bytesOf("5"), bytesOf("1"), bytesOf("0")});
  }
  // The usual inputs of a check: a code, status 1 and mode 0.
  void checkInputs(const std::wstring& code = std::wstring(kShortCode.begin(), kShortCode.end())) {
    // The default code is widened character by character from kShortCode, which works because it
    // is plain ASCII.
    libplix_set_param_str(handle, LIBPLIX_PARAM_MARKING_CODE, code.c_str());
    libplix_set_param_int(handle, LIBPLIX_PARAM_MARKING_CODE_STATUS, LIBPLIX_MES_PIECE_SOLD);
    libplix_set_param_int(handle, LIBPLIX_PARAM_MARKING_PROCESSING_MODE, 0);
  }
  // The error code of a failed call, 0 for success.
  int run(int result) { return result < 0 ? libplix_error_code(handle) : result; }
  // Returns the error code instead of asserting, so that tests can also use it where the check is
  // expected to fail.
  int beginCheck() {
    checkInputs();
    return run(libplix_begin_marking_code_validation(handle));
  }
  std::wstring text(int id) {
    // The buffer starts zeroed and the result ends at the first zero character, so a read that
    // writes nothing gives an empty string.
    std::vector<wchar_t> value(512);
    libplix_get_param_str(handle, id, value.data(), static_cast<int>(value.size()));
    return value.data();
  }
  Bytes bytes(int id) {
    std::vector<unsigned char> value(512);
    // The returned size sets the length, because a value may hold zero bytes (tag 1162 does). The
    // value must fit into the 512 bytes. A size of zero or less gives an empty result.
    const int size = libplix_get_param_bytearray(handle, id, value.data(), static_cast<int>(value.size()));
    return size > 0 ? Bytes(value.begin(), value.begin() + size) : Bytes{};
  }
  std::vector<P5Sim::Command> received(const std::string& code) {
    // The matching commands are copied out inside with(), so a test holds a snapshot: commands
    // sent later show up only after another call.
    return model.with([&](P5Sim::RegisterState& s) { return s.markingCommands.of(code); });
  }
  P5Sim::FnMarking storageMarking() {
    return model.with([](P5Sim::RegisterState& s) { return s.fiscalStorage.marking; });
  }

  P5Sim::FramedServer server;
  int serverPort = 0;
};

TEST_F(MarkingThroughCInterface, CheckedCodeIsAcceptedIntoTheTable) {
  open();
  checkInputs(GS + L"0104601234567893215Abc");
  ASSERT_EQ(run(libplix_begin_marking_code_validation(handle)), 0) << libplix_error_code(handle);
  // The same 15 must come back from the begun check, from the status request and from tag 2106
  // after the accept, and it is the value a later sale carries.
  EXPECT_EQ(libplix_get_param_int(handle, LIBPLIX_PARAM_MARKING_CODE_VALIDATION_RESULT), 15u);
  EXPECT_EQ(libplix_get_param_int(handle, LIBPLIX_PARAM_MARKING_CODE_OFFLINE_VALIDATION_ERROR), 0u);
  ASSERT_EQ(received("U@").size(), 1u);
  EXPECT_EQ(received("U@")[0].text(1), "0104601234567893215Abc");

  ASSERT_EQ(run(libplix_get_marking_code_validation_status(handle)), 0);
  EXPECT_EQ(libplix_get_param_bool(handle, LIBPLIX_PARAM_MARKING_CODE_VALIDATION_READY), 1);
  EXPECT_EQ(libplix_get_param_bool(handle, LIBPLIX_PARAM_IS_REQUEST_SENT), 1);
  EXPECT_EQ(libplix_get_param_int(handle, LIBPLIX_PARAM_MARKING_CODE_ONLINE_VALIDATION_ERROR), 0u);
  EXPECT_EQ(text(LIBPLIX_PARAM_MARKING_CODE_ONLINE_VALIDATION_ERROR_DESCRIPTION), L"Ошибок нет");
  EXPECT_EQ(libplix_get_param_int(handle, 2106), 15u);
  EXPECT_EQ(libplix_get_param_int(handle, LIBPLIX_PARAM_MARKING_CODE_ONLINE_VALIDATION_RESULT), 15u);
  EXPECT_EQ(bytes(2100), (Bytes{0x04}));
  EXPECT_EQ(text(LIBPLIX_PARAM_TLV_LIST), L"2100");

  ASSERT_EQ(run(libplix_accept_marking_code(handle)), 0);
  EXPECT_EQ(libplix_get_param_int(handle, 2106), 15u);
  EXPECT_EQ(received("UB").at(0).text(0), "1");
  // The first accept ended the check.
  EXPECT_EQ(run(libplix_accept_marking_code(handle)), LIBPLIX_ERROR_NO_MARKING_CODE_IN_TABLE);
  // Still one "UB": the second accept was refused without a command to the register.
  EXPECT_EQ(received("UB").size(), 1u);
}

TEST_F(MarkingThroughCInterface, InputsAreCheckedInOrderBeforeTheRegisterIsAsked) {
  open();
  EXPECT_EQ(run(libplix_begin_marking_code_validation(handle)), 8);
  // The closing parenthesis is part of the search. Without it the text would also match the longer
  // names that begin the same way, such as LIBPLIX_PARAM_MARKING_CODE_STATUS.
  EXPECT_NE(errorText().find(L"LIBPLIX_PARAM_MARKING_CODE)"), std::wstring::npos);
  libplix_set_param_str(handle, LIBPLIX_PARAM_MARKING_CODE, L"abc");
  EXPECT_EQ(run(libplix_begin_marking_code_validation(handle)), 8);
  EXPECT_NE(errorText().find(L"LIBPLIX_PARAM_MARKING_CODE_STATUS"), std::wstring::npos) << errorText().size();
  // Each step supplies one more input than the last, and the error names the next missing one:
  // code, then status, then processing mode.
  libplix_set_param_str(handle, LIBPLIX_PARAM_MARKING_CODE, L"abc");
  libplix_set_param_int(handle, LIBPLIX_PARAM_MARKING_CODE_STATUS, 1);
  EXPECT_EQ(run(libplix_begin_marking_code_validation(handle)), 8);
  EXPECT_NE(errorText().find(L"LIBPLIX_PARAM_MARKING_PROCESSING_MODE"), std::wstring::npos);

  struct Case {
    unsigned status;
    int unit;                 // -1: not given
    const wchar_t* fraction;  // null: not given
    unsigned type;
    int error;
  };
  // The rows mark the edges of what is allowed. Unit 255 passes and 256 gives 412. A fraction
  // needs two numbers with the first above zero and below the second: "1/2" passes, "0/3" and
  // "2/2" give 17.
  const Case kCases[] = {
      {0, -1, nullptr, 256, 404},
      {7, -1, nullptr, 256, 404},
      {255, -1, nullptr, 256, 0},
      {1, 256, nullptr, 256, 412},
      {1, 255, nullptr, 256, 0},
      {1, -1, L"2/2", 256, 17},
      {1, -1, L"0/3", 256, 17},
      {1, -1, L"1/0", 256, 17},
      {1, -1, L"1", 256, 17},
      {1, -1, L"1/2/3", 256, 17},
      {1, -1, L"x/2", 256, 17},
      {1, -1, L"1/2", 256, 0},
      {1, -1, nullptr, 7, 244},
      // A type that needs the check elements needs a code the GS1 parser reads.
      {1, -1, nullptr, 5, 405},
      // The status is judged before the measure.
      {0, 256, nullptr, 256, 404},
  };
  for (const Case& c : kCases) {
    // Taken anew for each row, since accepted rows add to the count.
    const size_t sentBefore = received("U@").size();
    // The required inputs are set again in every round, so a row does not lean on what the
    // previous call left behind.
    libplix_set_param_str(handle, LIBPLIX_PARAM_MARKING_CODE, L"abc");
    libplix_set_param_int(handle, LIBPLIX_PARAM_MARKING_CODE_STATUS, c.status);
    libplix_set_param_int(handle, LIBPLIX_PARAM_MARKING_PROCESSING_MODE, 0);
    libplix_set_param_int(handle, LIBPLIX_PARAM_MARKING_CODE_TYPE, c.type);
    if (c.unit >= 0) libplix_set_param_int(handle, LIBPLIX_PARAM_MEASUREMENT_UNIT, static_cast<unsigned>(c.unit));
    if (c.fraction) libplix_set_param_str(handle, LIBPLIX_PARAM_MARKING_FRACTIONAL_QUANTITY, c.fraction);
    EXPECT_EQ(run(libplix_begin_marking_code_validation(handle)), c.error)
        << c.status << " " << c.unit << " " << c.type;
    // A refused row must leave the count unchanged, which shows that the error came before any
    // command was sent. An accepted row adds exactly one.
    EXPECT_EQ(received("U@").size(), sentBefore + (c.error == 0 ? 1 : 0));
  }
}

TEST_F(MarkingThroughCInterface, TagsOfTheCheckTravelByteForByte) {
  open();
  checkInputs();
  libplix_set_param_double(handle, LIBPLIX_PARAM_QUANTITY, 2.5);
  // Unit 0 is a given value, not a missing one, so tag 2108 must appear in the bytes below.
  libplix_set_param_int(handle, LIBPLIX_PARAM_MEASUREMENT_UNIT, 0);
  libplix_set_param_str(handle, LIBPLIX_PARAM_MARKING_FRACTIONAL_QUANTITY, L"1/2");
  ASSERT_EQ(run(libplix_begin_marking_code_validation(handle)), 0) << libplix_error_code(handle);
  // Each element is a two-byte tag and a two-byte length, both low byte first, then the value: D3
  // 07 is 0x07D3, or 2003. The quantity 2.5 is one decimal place and 25 (0x19). Tag 1291 wraps
  // three elements of 7, 5 and 5 bytes, hence 17. The comparison also fixes the order of the tags.
  const Bytes want{
      0xD3, 0x07, 0x01, 0x00, 0x01,             // 2003: status 1
      0xFF, 0x03, 0x02, 0x00, 0x01, 0x19,       // 1023: 2.5 as FVLN
      0x3C, 0x08, 0x01, 0x00, 0x00,             // 2108: unit 0
      0x36, 0x08, 0x01, 0x00, 0x00,             // 2102: mode 0
      0x0B, 0x05, 0x11, 0x00,                   // 1291 of 17 bytes:
      0x0C, 0x05, 0x03, 0x00, '1',  '/',  '2',  //   1292 "1/2"
      0x0D, 0x05, 0x01, 0x00, 0x01,             //   1293 = 1
      0x0E, 0x05, 0x01, 0x00, 0x02,             //   1294 = 2
  };
  EXPECT_EQ(received("U@").at(0).field(2), want);
}

TEST_F(MarkingThroughCInterface, WaitedCheckWritesNoResultsAndPassesOnlyATimeout) {
  open();
  checkInputs();
  // Giving a timeout turns the begun check into a waited one: the call itself sends "UE" with the
  // timeout as field 3, and leaves the validation result unset.
  libplix_set_param_int(handle, LIBPLIX_PARAM_TIMEOUT, 1000);
  ASSERT_EQ(run(libplix_begin_marking_code_validation(handle)), 0);
  EXPECT_EQ(libplix_is_param_available(handle, LIBPLIX_PARAM_MARKING_CODE_VALIDATION_RESULT), 0);
  EXPECT_EQ(received("UE").at(0).text(3), "1000");

  struct Case {
    const char* error;
    int want;
  };
  // 0x3636 is the register's "check timed out"; any other error is dropped.
  for (const Case& c : {Case{"13878", LIBPLIX_ERROR_MARK_CHECK_TIMEOUT_EXPIRED}, Case{"13362", 0}}) {
    model.with([&](P5Sim::RegisterState& s) {
      // The register sends the error as a decimal number: 13878 is 0x3636 and 13362 is 0x3432.
      // Each round replaces the previous answer.
      s.markingCommands.answers["UE"] = P5Sim::Reply::ok({bytesOf(c.error), bytesOf("0"), {}, bytesOf("0")});
    });
    checkInputs();
    // Set again so that this call is a waited one as well and reaches the "UE" answer prepared
    // above.
    libplix_set_param_int(handle, LIBPLIX_PARAM_TIMEOUT, 1000);
    EXPECT_EQ(run(libplix_begin_marking_code_validation(handle)), c.want) << c.error;
  }
}

TEST_F(MarkingThroughCInterface, OperationsWithoutACodeUnderCheckFailFirst) {
  open();
  EXPECT_EQ(run(libplix_get_marking_code_validation_status(handle)), LIBPLIX_ERROR_NO_MARKING_CODE_IN_TABLE);
  EXPECT_EQ(errorText(), L"Данный КМ отсутствует в таблице");
  EXPECT_EQ(run(libplix_decline_marking_code(handle)), LIBPLIX_ERROR_NO_MARKING_CODE_IN_TABLE);
  // Neither the status request nor the decline got as far as the register. The library itself
  // knows that no code is under check.
  EXPECT_TRUE(received("UA").empty());
  EXPECT_TRUE(received("UB").empty());
  // Unlike the calls above, cancelling with nothing to cancel succeeds, and the readiness of all
  // checks is reported as true when none is pending.
  EXPECT_EQ(run(libplix_cancel_marking_code_validation(handle)), 0);
  ASSERT_EQ(run(libplix_check_marking_code_validations_ready(handle)), 0);
  EXPECT_EQ(libplix_get_param_bool(handle, LIBPLIX_PARAM_MARKING_CODE_VALIDATION_READY), 1);

  // Declining ends the check too.
  ASSERT_EQ(beginCheck(), 0);
  // A lone "0" means the check is still running. The status call then succeeds with ready false,
  // and the request-sent parameter is not there to be read.
  model.with([](P5Sim::RegisterState& s) { s.markingCommands.answers["UA"] = P5Sim::Reply::ok({bytesOf("0")}); });
  ASSERT_EQ(run(libplix_get_marking_code_validation_status(handle)), 0);
  EXPECT_EQ(libplix_get_param_bool(handle, LIBPLIX_PARAM_MARKING_CODE_VALIDATION_READY), 0);
  EXPECT_EQ(libplix_is_param_available(handle, LIBPLIX_PARAM_IS_REQUEST_SENT), 0);
  ASSERT_EQ(run(libplix_decline_marking_code(handle)), 0);
  EXPECT_EQ(run(libplix_get_marking_code_validation_status(handle)), LIBPLIX_ERROR_NO_MARKING_CODE_IN_TABLE);
}

TEST_F(MarkingThroughCInterface, ClearingRefusedOutsideAShiftSaysSo) {
  open();
  // 0x3432: the storage's state does not allow it.
  layer.refuse(P5Sim::kFiscalChannel, "UC", P5Sim::WireCode::of(0x3432));
  EXPECT_EQ(run(libplix_clear_marking_code_validation_result(handle)), LIBPLIX_ERROR_DENIED_IN_CLOSED_SHIFT);
  EXPECT_EQ(errorText(), L"Смена закрыта - операция невозможна");
  // Only the shift changes here, while the register's refusal stays the same. The closed-shift
  // error is therefore chosen from the shift state, and with an open shift the plain storage-state
  // error comes through.
  model.with([](P5Sim::RegisterState& s) { s.status.shiftOpen = true; });
  EXPECT_EQ(run(libplix_clear_marking_code_validation_result(handle)), LIBPLIX_ERROR_FN_INVALID_STATE);
  layer.clear(P5Sim::kFiscalChannel, "UC");
  EXPECT_EQ(run(libplix_clear_marking_code_validation_result(handle)), 0);
}

TEST_F(MarkingThroughCInterface, ParsingAskesTheRegister) {
  open();
  EXPECT_EQ(run(libplix_parse_marking_code(handle)), 8);
  // The separator sits in the middle and must reach "bE" unchanged, so the code is passed as bytes
  // with an explicit length.
  const unsigned char code[] = {'0', '1', 0x1D, '9', '1'};
  libplix_set_param_bytearray(handle, LIBPLIX_PARAM_MARKING_CODE, code, sizeof(code));
  ASSERT_EQ(run(libplix_parse_marking_code(handle)), 0);
  EXPECT_EQ(bytes(1162), (Bytes{0x44, 0x4D, 0x00, 0x01}));
  const P5Sim::Command sent = received("bE").at(0);
  EXPECT_EQ(sent.text(0), "0");
  EXPECT_EQ(sent.field(1), Bytes(std::begin(code), std::end(code)));
}

TEST_F(MarkingThroughCInterface, ServerStatusOfTheRegister) {
  open();
  ASSERT_EQ(run(libplix_get_marking_server_status(handle)), 0);
  EXPECT_EQ(libplix_get_param_bool(handle, LIBPLIX_PARAM_CHECK_MARKING_SERVER_READY), 1);
  EXPECT_EQ(libplix_get_param_int(handle, LIBPLIX_PARAM_MARKING_SERVER_ERROR_CODE), 0u);
  EXPECT_EQ(text(LIBPLIX_PARAM_MARKING_SERVER_ERROR_DESCRIPTION), L"Ошибок нет");
  EXPECT_EQ(libplix_get_param_int(handle, LIBPLIX_PARAM_MARKING_SERVER_RESPONSE_TIME), 120u);
  EXPECT_EQ(run(libplix_ping_marking_server(handle)), 0);
  EXPECT_EQ(received("UP").size(), 1u);
  // The register's engine needs no settings group at open.
  for (const std::string& code : layer.codes(P5Sim::kSystemChannel)) EXPECT_NE(code[0], ')') << code;
}

TEST_F(MarkingThroughCInterface, StorageEngineCarriesTheCheckToTheServer) {
  // The group has to be prepared before open, because the storage engine reads the server's
  // address from it at that point.
  serverGroup(6);
  open(true);
  server.setAnswerBody({0x0A, 0x0B});
  // A null pointer with length 0 still counts as a given code, an empty one. Leaving the parameter
  // out would end in error 8 instead.
  libplix_set_param_bytearray(handle, LIBPLIX_PARAM_MARKING_CODE, nullptr, 0);
  libplix_set_param_int(handle, LIBPLIX_PARAM_MARKING_CODE_STATUS, 1);
  libplix_set_param_int(handle, LIBPLIX_PARAM_MARKING_PROCESSING_MODE, 0);
  // With a timeout the check is waited for, so the server's request and the stored answer can be
  // examined straight after the call.
  libplix_set_param_int(handle, LIBPLIX_PARAM_TIMEOUT, 20000);
  ASSERT_EQ(run(libplix_begin_marking_code_validation(handle)), 0) << libplix_error_code(handle);
  ASSERT_EQ(server.requestCount(), 1u);
  // The storage number came from the storage's status.
  const Bytes request = server.requests()[0];
  // Bytes 8 to 23 of the request hold the 16 characters of the storage number.
  EXPECT_EQ(std::string(request.begin() + 8, request.begin() + 24), "9999078900012345");
  const P5Sim::FnMarking storage = storageMarking();
  ASSERT_EQ(storage.serverAnswers.size(), 1u);
  // The body set on the server must arrive in the storage unchanged, which shows the whole way
  // from server to storage.
  EXPECT_EQ(storage.serverAnswers[0], (Bytes{0x0A, 0x0B}));
  // An empty code goes to the storage as one zero byte of type 0.
  const std::vector<P5Sim::FnCall> calls = model.state().fiscalStorage.calls;
  bool checked = false;
  for (const P5Sim::FnCall& call : calls) {
    // This assigns rather than accumulates, so if 0xB1 was sent more than once the last call
    // decides.
    if (call.command == 0xB1) checked = call.data == Bytes{0, 1, 0, 0, 0};
  }
  EXPECT_TRUE(checked);

  ASSERT_EQ(run(libplix_get_marking_code_validation_status(handle)), 0);
  EXPECT_EQ(libplix_get_param_bool(handle, LIBPLIX_PARAM_MARKING_CODE_VALIDATION_READY), 1);
  EXPECT_EQ(libplix_get_param_int(handle, LIBPLIX_PARAM_MARKING_CODE_ONLINE_VALIDATION_RESULT), 15u);
  ASSERT_EQ(run(libplix_accept_marking_code(handle)), 0);
  EXPECT_EQ(libplix_get_param_int(handle, 2106), 15u);
  ASSERT_EQ(run(libplix_get_marking_server_status(handle)), 0);
  EXPECT_EQ(libplix_get_param_bool(handle, LIBPLIX_PARAM_CHECK_MARKING_SERVER_READY), 1);
}

TEST_F(MarkingThroughCInterface, ShortServerGroupLeavesAnEngineWithoutAServer) {
  // Five fields give a host but no port. Opening still succeeds, and the missing address shows
  // only when a check is begun.
  serverGroup(5);
  open(true);
  EXPECT_EQ(beginCheck(), LIBPLIX_ERROR_NO_CONNECTION_WITH_SERVER);
  EXPECT_EQ(errorText(), L"Задан некорректный адрес сервера ИСМ");
  // The server is running, so a count of zero means the check failed without trying to reach it.
  EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(MarkingThroughCInterface, StorageWithoutMarkingLetsStartUpGoOn) {
  // 0x613E: no fiscal storage (166).
  serverGroup(6);
  // Storage command 0x30 now fails with this error. Opening must tolerate it and leave only the
  // marking check unusable.
  model.with([](P5Sim::RegisterState& s) { s.fiscalStorage.errors[0x30] = 0x613E; });
  open(true);
  EXPECT_EQ(beginCheck(), LIBPLIX_ERROR_NO_CONNECTION_WITH_SERVER);
  // The handle is closed before each new open, so that the changed settings or answers take part
  // in a fresh start-up.
  libplix_close(handle);

  // Without the setting the register's own engine needs no storage at all.
  open(false);
  EXPECT_EQ(beginCheck(), 0);
  libplix_close(handle);

  // Any other failure ends the start-up.
  layer.refuse(P5Sim::kSystemChannel, ")C", P5Sim::WireCode::of(0x3432));
  // The settings are written out here because the open() helper asserts success, and this start-up
  // has to fail.
  const std::wstring settings = L"{\"Model\":57,\"Port\":2,\"IPAddress\":\"127.0.0.1\",\"IPPort\":" +
                                std::to_wstring(port) + L",\"ValidateMarksWithFnmOnly\":true}";
  ASSERT_EQ(libplix_set_settings(handle, settings.c_str()), 0);
  EXPECT_NE(libplix_open(handle), 0);
  EXPECT_EQ(libplix_error_code(handle), LIBPLIX_ERROR_FN_INVALID_STATE);
}

}  // namespace

namespace {

// The road from a checked code to its sale: the code accepted into the
// table is sold with the check result the register gave it ("bQ" field 4),
// and the item is registered with "bR".
TEST_F(MarkingThroughCInterface, CheckedCodeIsSoldWithItsResult) {
  open();
  checkInputs(GS + L"0104601234567893215Abc");
  ASSERT_EQ(run(libplix_begin_marking_code_validation(handle)), 0) << libplix_error_code(handle);
  ASSERT_EQ(run(libplix_get_marking_code_validation_status(handle)), 0);
  // The accept must come before the sale: registration takes the check result from the accepted
  // code and refuses a code that was never checked.
  ASSERT_EQ(run(libplix_accept_marking_code(handle)), 0);

  libplix_set_param_int(handle, LIBPLIX_PARAM_RECEIPT_TYPE, LIBPLIX_RT_SELL);
  libplix_set_param_int(handle, 1055, LIBPLIX_TT_OSN);
  ASSERT_EQ(run(libplix_open_receipt(handle)), 0) << libplix_error_code(handle);
  libplix_set_param_str(handle, LIBPLIX_PARAM_COMMODITY_NAME, L"Обувь");
  libplix_set_param_double(handle, LIBPLIX_PARAM_PRICE, 1000);
  libplix_set_param_double(handle, LIBPLIX_PARAM_QUANTITY, 1);
  // The item names its code by the same input, separator included, and this is matched with the
  // code accepted earlier.
  checkInputs(GS + L"0104601234567893215Abc");
  ASSERT_EQ(run(libplix_registration(handle)), 0) << libplix_error_code(handle);

  const auto items = model.with([](P5Sim::RegisterState& s) { return s.receipts.items; });
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].code, "bR");
  // The result 15 from the check travels with the item as text, and the code is again without its
  // leading separator.
  EXPECT_EQ(items[0].checkResult, "15");
  EXPECT_EQ(items[0].markingCode, bytesOf("0104601234567893215Abc"));

  // A code nobody checked is refused before the register is asked.
  libplix_set_param_str(handle, LIBPLIX_PARAM_COMMODITY_NAME, L"Обувь");
  libplix_set_param_double(handle, LIBPLIX_PARAM_PRICE, 1000);
  libplix_set_param_double(handle, LIBPLIX_PARAM_QUANTITY, 1);
  checkInputs(L"0104601234567893215Xyz");
  EXPECT_EQ(run(libplix_registration(handle)), LIBPLIX_ERROR_INVALID_MARKING_CODE);
  // The refused item must not spoil the open receipt, which still closes normally.
  ASSERT_EQ(run(libplix_close_receipt(handle)), 0) << libplix_error_code(handle);
  // The sum is in hundredths: 1000.00 times 1 gives 100000. Had the refused item been counted, it
  // would be 200000.
  EXPECT_EQ(model.state().fiscalStorage.documents.back().sum, 100000u);
}

}  // namespace
