// The key renewal on the simulated register: the register's own renewal
// and the driver's renewal through a local keys server.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "driver/capi/libplix10.h"
#include "driver/logging/log_capture_test_util.h"
#include "driver/params/property.h"
#include "driver/protocol5/marking/fnm_keys_test_rig.h"
#include "driver/protocol5/marking/fnm_keys_texts.h"
#include "driver/utils/encodings.h"
#include "driver/utils/threading/refusing_thread_test_util.h"

namespace Plix10::FiscalPrinter::Quen {
namespace {

using namespace KeysTest;

TEST_F(FnmKeys, TheRegisterRenewsAndItsVerdictGoesToTheOutputs) {
  struct Case {
    int unfinishedPolls;
    std::string result;
    int code;  // 0: no outputs
  };
  // 13408 is 0x3460, the storage's error 30h on the wire, which here arrives as the register's
  // decimal result.
  const Case cases[] = {{0, "0", 0}, {2, "0", 0}, {1, "13408", LIBPLIX_ERROR_UPDATE_KEYS_REQUIRED}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.result);
    with([&](State& s) {
      // Starts from a fresh renewal state, so the commands counted below belong to this case.
      s.keysRenewal = {};
      s.keysRenewal.unfinishedPolls = c.unfinishedPolls;
      s.keysRenewal.result = c.result;
    });
    Utils::Properties out = runRegisterRenewal(true, 20000);
    const auto received = state().keysRenewal.received;
    // One "UR", the unfinished polls and the final "US": with two unfinished polls that makes four
    // commands.
    ASSERT_EQ(received.size(), static_cast<size_t>(c.unfinishedPolls) + 2);
    EXPECT_EQ(received[0].code, "UR");
    // The "1" is the print flag given to runRegisterRenewal.
    EXPECT_EQ(received[1].fields, std::vector<Bytes>{bytesOf("1")});
    const Utils::Property* code = out.get(LIBPLIX_PARAM_MARKING_SERVER_ERROR_CODE);
    // Success is told by the absence of the outputs, not by a zero in them.
    if (c.code == 0) {
      EXPECT_EQ(code, nullptr);
    } else {
      ASSERT_NE(code, nullptr);
      EXPECT_EQ(static_cast<int>(code->asInteger()), c.code);
      EXPECT_FALSE(out.get(LIBPLIX_PARAM_MARKING_SERVER_ERROR_DESCRIPTION)->asString().empty());
    }
    out.reset();
  }
}

TEST_F(FnmKeys, ARegisterThatNeverFinishesIsAbandonedWith425) {
  // Over a million polls at 5 ms each would take well over an hour, so the 100 ms timeout is sure
  // to come first.
  with([](State& s) { s.keysRenewal.unfinishedPolls = 1 << 20; });
  const Failure failure = failureOf([&] { runRegisterRenewal(false, 100).reset(); });
  EXPECT_EQ(failure.code, LIBPLIX_ERROR_UPDATE_KEYS_TIMEOUT);
  // Giving up must send "UD" exactly once.
  EXPECT_EQ(state().markingCommands.of("UD").size(), 1u);
  EXPECT_EQ(state().keysRenewal.of("US").front().fields, std::vector<Bytes>{bytesOf("0")});
}

// A register that cannot renew hands the renewal to the driver: the
// storage's request goes to the keys server behind the header, and the
// server's answer goes back to the storage.
TEST_F(FnmKeys, WithoutTheRegistersRenewalTheDriverCarriesTheRequest) {
  with([](State& s) {
    // This makes the register's own renewal unsupported, the one error that passes the work to the
    // driver.
    s.keysRenewal.supported = false;
    s.fiscalStorage.status.serial = "9999078900012345";
    s.fiscalStorage.keys.request = {0x0A, 0x0B, 0x0C};
  });
  runRegisterRenewal(false, 20000).reset();
  ASSERT_EQ(keys.requestCount(), 1u);
  const Bytes request = keys.requests()[0];
  // The serial occupies bytes 8 to 23 of what the server receives, and the storage's request
  // follows a header of 30 bytes unchanged.
  EXPECT_EQ(std::string(request.begin() + 8, request.begin() + 24), "9999078900012345");
  EXPECT_EQ(Bytes(request.begin() + 30, request.end()), (Bytes{0x0A, 0x0B, 0x0C}));
  const State after = state();
  ASSERT_EQ(after.fiscalStorage.keys.answers.size(), 1u);
  // These are the four bytes the fixture's server answers with; they must reach the storage
  // unaltered.
  EXPECT_EQ(after.fiscalStorage.keys.answers[0], (Bytes{0x4B, 0x45, 0x59, 0x53}));
  ASSERT_EQ(after.fiscalStorage.keys.requestTimes.size(), 1u);
  // Year, month, day, hour and minute, one byte each.
  EXPECT_EQ(after.fiscalStorage.keys.requestTimes[0].size(), 5u);
}

TEST_F(FnmKeys, TheStoragesAddressLosesItsSchemeSlashesAndClosingZero) {
  LogTest::LogCapture log;
  const std::string address = "127.0.0.1:" + std::to_string(port);
  // The zero is added as a one-character string because a "\0" literal would append nothing.
  for (const std::string& text : {address, "https://" + address + std::string(1, '\0'), "tcp://" + address}) {
    storageAddress(text);
    device->updateFnmKeys(true, nullptr);
  }
  EXPECT_EQ(keys.requestCount(), 3u);
  // All three spellings must lead to the same host and port.
  EXPECT_EQ(log.count(L"UpdateFnmKeys Host: 127.0.0.1 Port: " + std::to_wstring(port)), 3);
  // The raw address is logged with its scheme but already without the closing zero.
  EXPECT_TRUE(log.contains(L"UpdateFnmKeys HostString: https://" + Utils::Encodings::utf8_to_wstr(address)));
}

// Settings and storage addresses go through the same checks. An empty host has a text of its own,
// while the other faults give the code with an empty description.
TEST_F(FnmKeys, EveryMissingOrBrokenAddressFailsWith419) {
  struct Case {
    bool fromStorage;
    std::string host;
    std::string port;
    std::wstring text;
  };
  const std::wstring empty = L"Задан некорректный адрес сервера обновления ключей";
  const Case cases[] = {
      {false, "", "7790", empty},
      {false, "127.0.0.1", "0", L""},
      {false, "127.0.0.1", "65536", L""},
      {false, "127.0.0.1", "77x", L""},
      {true, "", "", L""},           // no address at all
      {true, "127.0.0.1", "", L""},  // no colon
      {true, "", "7790", empty},     // ":7790"
      {true, "127.0.0.1", "99999", L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host + " " + c.port);
    if (c.fromStorage) {
      // Both parts empty give an empty answer, a missing port gives the host without a colon, and
      // otherwise the two are joined, so an empty host becomes ":7790".
      storageAddress(c.host.empty() && c.port.empty() ? "" : c.port.empty() ? c.host : c.host + ":" + c.port);
    } else {
      keysServerInSettings(c.host, c.port);
    }
    const Failure failure = failureOf([&] { device->updateFnmKeys(c.fromStorage, nullptr); });
    EXPECT_EQ(failure.code, LIBPLIX_ERROR_UPDATE_KEYS_SERVICE);
    EXPECT_EQ(failure.description, c.text);
  }
  // The address is checked before the exchange starts, so none of the cases may reach the server.
  EXPECT_EQ(keys.requestCount(), 0u);
}

// The register's server settings without the keys server's fields, and a
// renewal that the register forbids: 406 is no failure to the caller who
// renews only "if needed".
TEST_F(FnmKeys, ShortServerSettingsFailAndTheIfNeededRenewalIgnoresAForbiddenOne) {
  // Six fields end at index 5, just before the host, so the size check has to refuse the group.
  with([](State& s) { s.settingsGroups.groups[{P5Sim::kSystemChannel, ')', 'C'}].resize(6); });
  EXPECT_EQ(failureOf([&] { device->updateFnmKeys(false, nullptr); }).code, LIBPLIX_ERROR_UPDATE_KEYS_SERVICE);
  // The "if needed" form forgives the forbidden renewal alone; broken settings still fail.
  EXPECT_EQ(failureOf([&] { device->updateFnmKeysIfNeeded(); }).code, LIBPLIX_ERROR_UPDATE_KEYS_SERVICE);

  // Refusing the settings query is enough, because it is the first thing the driver's renewal
  // sends.
  rig.layer.refuse(P5Sim::kSystemChannel, ")C", P5Sim::WireCode::of(0x3462));
  EXPECT_EQ(failureOf([&] { device->updateFnmKeys(false, nullptr); }).code, LIBPLIX_ERROR_MARKING_WORK_DENIED);
  EXPECT_EQ(failureOf([&] { device->updateFnmKeysIfNeeded(); }).code, 0);
  EXPECT_EQ(keys.requestCount(), 0u);
}

// The storage's answer to D1 decides: 30h asks for the whole exchange
// again, any other error is the renewal's 419 with that error.
TEST_F(FnmKeys, TheStoragesVerdictOnTheAnswer) {
  // The results are used in order: two requests for a repeat, then acceptance.
  with([](State& s) { s.fiscalStorage.keys.answerResults = {kStorageError + 0x30, kStorageError + 0x30, 0x3030}; });
  device->updateFnmKeys(false, nullptr);
  EXPECT_EQ(keys.requestCount(), 3u);
  // Three request times show that a repeat starts again from D0 and doesn't just resend the
  // server's answer.
  EXPECT_EQ(state().fiscalStorage.keys.requestTimes.size(), 3u);

  with([](State& s) { s.fiscalStorage.keys.answerResults = {kStorageError + 0x23}; });
  Failure failure = failureOf([&] { device->updateFnmKeys(false, nullptr); });
  EXPECT_EQ(failure.code, LIBPLIX_ERROR_UPDATE_KEYS_SERVICE);
  // The extended code is the storage's bare number, with the base already subtracted.
  EXPECT_EQ(failure.extended, 0x23);

  // Always 30h: the bound ends it.
  with([](State& s) { s.fiscalStorage.keys.answerResults = {kStorageError + 0x30}; });
  failure = failureOf([&] { device->updateFnmKeys(false, nullptr); });
  EXPECT_EQ(failure.code, LIBPLIX_ERROR_UPDATE_KEYS_SERVICE);
  // The code is the same as for a refusal, so 125 is what marks the time bound.
  EXPECT_EQ(failure.extended, 125);
  EXPECT_EQ(failure.description, L"Истёк таймаут обновления ключей");
}

TEST_F(FnmKeys, FiveEmptyAnswersEndTheRenewalAndAnUnreachableServerIsRaised) {
  keys.setAnswerBody({});
  // Ends without an exception: the exchanges themselves succeeded and only their bodies were
  // empty.
  device->updateFnmKeys(false, nullptr);
  EXPECT_EQ(keys.requestCount(), 5u);
  // An empty body must not be passed to the storage.
  EXPECT_TRUE(state().fiscalStorage.keys.answers.empty());

  keys.stop();
  const Failure failure = failureOf([&] { device->updateFnmKeys(false, nullptr); });
  EXPECT_EQ(failure.code, LIBPLIX_ERROR_OFD_EXCHANGE);
  EXPECT_EQ(failure.description, L"Ошибка обновления ключей проверки - нет связи");
}

// A renewal whose exchange never started is a failure, not five empty
// answers and success.
TEST_F(FnmKeys, ARefusedExchangeThreadFailsTheRenewal) {
  // Built anew instead of changing the fixture's timings, so the updater's waits not set here keep
  // their defaults.
  FnmKeysRenewalTimings timings;
  timings.pollMs = 5;
  timings.boundMs = 3000;
  timings.updater.connectMs = 2000;
  // Replaces the thread on which the exchange would run with one that refuses to start.
  timings.updater.makeThread = [](Utils::Threading::Routine* routine, const std::string& name) {
    return new Utils::Threading::Testing::RefusingThread(routine, name, 1000);
  };
  device->setFnmKeysTimings(timings);
  const Failure failure = failureOf([&] { device->updateFnmKeys(false, nullptr); });
  EXPECT_EQ(failure.code, LIBPLIX_ERROR_INTERNAL);
  EXPECT_EQ(failure.description, L"Ошибка обновления ключей проверки - не удалось запустить поток");
  // The failure comes before any connection, so the server sees nothing and the storage gets no
  // answer.
  EXPECT_EQ(keys.connectionCount(), 0u);
  EXPECT_TRUE(state().fiscalStorage.keys.answers.empty());
}

TEST(FnmKeysTexts, TheStoragesRefusalDescribedByItsAnswer) {
  struct Case {
    int extended;
    Bytes bytes;
    std::optional<std::wstring> text;
  };
  // 8E E8 A8 is "Оши" in CP866. Code 06h has no wording of its own, a declared length of 9 doesn't
  // fit five bytes, and three bytes are too few for a length field, so the first gives nothing and
  // the other two only the service code.
  const Case cases[] = {
      {0x20, {0x04}, L"Неверный номер ФН"},
      {0x20, {0x07, 0x00}, L"Неверная длина ответа"},
      {0x20, {0x06}, std::nullopt},
      {0x23, {0x34, 0x12, 0x03, 0x00, 0x8E, 0xE8, 0xA8}, L"Код ответа сервиса: 1234\nСообщение о проблеме:\nОши"},
      {0x23, {0x34, 0x12, 0x09, 0x00, 0x8E}, L"Код ответа сервиса: 1234"},  // message longer than the data
      {0x23, {0x34, 0x12, 0x00}, L"Код ответа сервиса: 1234"},
      {0x24, {0x0A, 0xFF}, L"Блок данных ответа сервера:\n0A FF"},
      {0x24, {}, std::nullopt},
      {0x33, {0x01}, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(keysAnswerDescription(c.extended, Utils::CmdBuf(c.bytes.data(), c.bytes.size())), c.text) << c.extended;
  }
}

}  // namespace
}  // namespace Plix10::FiscalPrinter::Quen
