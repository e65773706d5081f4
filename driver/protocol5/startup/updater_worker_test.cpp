/*
 * Tests the online updater from single request bytes up to a whole installation, against a fake
 * update server and a simulated register. The protocol tests use a worker without a device. The
 * worker tests start the device while no server is configured, so its own thread stays idle, and
 * then call thread_routine themselves, which makes each round finish before the checks begin.
 * Answers, timings and hooks must therefore be in place before a round. The results are read from
 * the requests received, the cache files, the log and the register's state.
 */
#include "driver/protocol5/startup/updater_worker.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <thread>

#include <gtest/gtest.h>
#include <json/value.h>

#include "driver/capi/libplix10.h"
#include "driver/logging/log_capture_test_util.h"
#include "driver/params/json_reader.h"
#include "driver/platform/host_platform.h"
#include "driver/protocol5/settings/recording_relay.h"
#include "driver/protocol5/startup/updater_test_rig.h"

namespace Plix10::FiscalPrinter::Quen::UpdaterTest {
namespace {

Json::Value json(const std::string& text) {
  Json::Value root;
  // Does not stop the test: after a failure the checks go on with what the parser left, and the
  // message shows the text.
  EXPECT_TRUE(Utils::JsonUtils::parseJson(text, root)) << text;
  return root;
}

// Needs no device: status reports and post do not touch the backend, so a worker with a null one
// will do.
class UpdaterProtocolTest : public UpdaterRig {};

TEST_F(UpdaterProtocolTest, RequestsGoOutByteForByte) {
  configureServer();
  UpdaterWorker worker(nullptr);
  worker.sendUpdateStatus(L"0010610000012", 0.456, L"Идет загрузка ПО ККТ");
  ASSERT_TRUE(server.waitForRequests(1));
  // Members come out sorted, which makes a comparison of whole texts possible. Progress 0.456 *
  // 100 = 45.6 is cut to 45.
  const std::string body =
      "{\"id\":\"0010610000012\",\"message\":\"Идет загрузка ПО ККТ\",\"progress\":45,"
      "\"updated\":true}\n";
  // body.size() counts UTF-8 bytes, as the request does; counted in characters, the Cyrillic
  // message would give a smaller length.
  const std::string expected = "POST /updateStatus HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server.port()) +
                               "\r\nConnection: close\r\nContent-Type: application/json; charset=utf-8\r\n"
                               "Content-Length: " +
                               std::to_string(body.size()) + "\r\n\r\n" + body;
  EXPECT_EQ(server.requests().at(0), expected);

  // Both reports are sent on this thread, one after the other, so they arrive as requests 1 and 2
  // behind the one above.
  worker.startUpdate(L"7");
  worker.finishUpdate(true, L"7", L"Ошибка обновления: x");
  ASSERT_TRUE(server.waitForRequests(3));
  EXPECT_EQ(server.bodies("/updateStatus").at(1), "{\"id\":\"7\",\"message\":\"\",\"progress\":0,\"updated\":true}\n");
  EXPECT_EQ(server.bodies("/updateStatus").at(2),
            "{\"error\":true,\"id\":\"7\",\"message\":\"Ошибка обновления: x\",\"progress\":100,\"updated\":false}\n");
}

TEST_F(UpdaterProtocolTest, AnAnswerIsTakenOnlyFromACompleteHeadWith200Or201) {
  configureServer();
  struct Case {
    const char* what;
    FakeUpdateServer::Script script;
    int status;
    std::string answer;
  };
  // The head cut short has a status line but no blank line at its end: the status is known, the
  // body is not taken. Without a status line, as in the last two cases, the status is 0.
  const Case cases[] = {
      {"200", {FakeUpdateServer::http(200, "{\"a\":1}")}, 200, "{\"a\":1}"},
      {"201", {FakeUpdateServer::http(201, "body")}, 201, "body"},
      {"404", {FakeUpdateServer::http(404, "nothing")}, 404, ""},
      {"head cut short", {"HTTP/1.1 200 OK\r\nContent-Type: x\r\n"}, 200, ""},
      {"not HTTP", {"garbage\r\n\r\n{}"}, 0, ""},
      {"closed at once", {"", true}, 0, ""},
  };
  for (const Case& c : cases) {
    server.script(c.script);
    // Filled beforehand to show that post clears the text even when it has nothing to put there.
    std::string answer = "stale";
    EXPECT_EQ(UpdaterWorker::post("/registerInstance", "{}\n", answer), c.status) << c.what;
    EXPECT_EQ(answer, c.answer) << c.what;
  }
}

TEST_F(UpdaterProtocolTest, AnAnswerBeyondTheCapIsDroppedWithOneLine) {
  configureServer();
  LogTest::LogCapture log;
  // 1 << 20 is four times the cap of 256 * 1024 = 262144 passed below, the number the log line
  // names.
  server.script({FakeUpdateServer::http(200, "{"), false, 1 << 20});
  std::string answer;
  EXPECT_EQ(UpdaterWorker::post("/registerInstance", "{}\n", answer, nullptr, 256 * 1024), 0);
  EXPECT_TRUE(answer.empty());
  EXPECT_EQ(log.count(L"Ответ сервера обновлений больше 262144 байт"), 1);
}

TEST_F(UpdaterProtocolTest, WithoutAServerNothingIsSentAndReportsOnlyLog) {
  LogTest::LogCapture log;
  // The set-up names a settings file but writes none, so there is no host yet and connect throws
  // before it makes a port.
  EXPECT_EQ(QueryTest::errorOf([] { UpdaterWorker::connect(); }), LIBPLIX_ERROR_NO_CONNECTION);
  UpdaterWorker worker(nullptr);
  // The same exception is caught inside the report and leaves one log line.
  worker.startUpdate(L"1");
  EXPECT_EQ(log.count(L"Ошибка отправки состояния обновления: "), 1);
  EXPECT_FALSE(isUpdaterConfigured());
  // A server without its key is not enough to start updates.
  configureServer(false);
  EXPECT_FALSE(isUpdaterConfigured());
  configureServer(true);
  EXPECT_TRUE(isUpdaterConfigured());
  // Asking whether the updater is configured reads the settings and contacts nobody.
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(UpdaterProtocolTest, SerialNumbersThatAreNoPlainNameNameNoCacheFile) {
  // The empty text, the double dot, both separators, a control character (the line feed) and 0x7F
  // each meet their own part of the check.
  for (const wchar_t* bad : {L"", L"../x", L"a/b", L"a\\b", L"..", L"a\nb", L"a\x7F"}) {
    EXPECT_FALSE(isCacheableSerial(bad)) << bad;
    EXPECT_TRUE(getUpdateCon(bad).empty());
  }
  EXPECT_TRUE(isCacheableSerial(L"00106100000123"));
  EXPECT_EQ(getUpdateJson(L"00106100000123"), (home / "updater" / "00106100000123.json").string());
}

// Runs rounds against a started device whose own updater thread is idle.
class UpdaterWorkerTest : public UpdaterRig {
 protected:
  void SetUp() override {
    UpdaterRig::SetUp();
    serial = "00106100000123";
    // Configured after the start, so that no worker runs: the test runs
    // the rounds itself.
    startModel();
    configureServer();
    // Fetched from the device, not made here, so that a round goes through the device's real
    // backend.
    worker = device->updaterWorker();
    device->setFirmwareTimings([] {
      FirmwareTimings t = FirmwareTimings::scaled(kScale);
      t.onlineUpdateWindow = 30000;  // generous: the wait ends once the register answers
      return t;
    }());
  }
  // Returns when the whole round is over, an installation included, so the checks after it need no
  // waiting.
  void round(const std::string& answer) {
    server.answer(200, answer);
    worker->thread_routine();
  }
  // The messages of the status reports in the order in which the server received them.
  std::vector<std::string> statusMessages() {
    std::vector<std::string> messages;
    for (const std::string& body : server.bodies("/updateStatus")) messages.push_back(json(body)["message"].asString());
    return messages;
  }

  // Belongs to the device; a test that starts the device again has to fetch it again.
  UpdaterWorker* worker = nullptr;
  // What a test's relay was asked; it outlives the device's last stop.
  std::vector<std::string> relayCalls;
};

TEST_F(UpdaterWorkerTest, RegistersTheRegisterWithItsDescription) {
  model.with([](P5Sim::RegisterState& s) {
    // The texts differ so that a mix-up would show: the fourth comes back as scripts, the fifth as
    // app and the last as boot.
    s.info.versions = {"69", "1300", "5.8.100", "5.8.1", "5.8.2", "5.8.0"};
    s.startup.deviceCode = 69;
  });
  // Action 0 asks for nothing, so the round ends after the registration.
  round(R"({"action": 0})");
  const Json::Value body = json(server.bodies("/registerInstance").at(0));
  EXPECT_EQ(body["id"].asString(), serial);
  const Json::Value& device = body["info"]["device"];
  EXPECT_EQ(device["platform"].asInt(), 2);
  EXPECT_EQ(device["model"].asInt(), 69);
  EXPECT_EQ(device["firmware"]["app"].asString(), "5.8.2");
  EXPECT_EQ(device["firmware"]["boot"].asString(), "5.8.0");
  EXPECT_EQ(device["firmware"]["scripts"].asString(), "5.8.1");
  EXPECT_EQ(device["firmware"]["release"].asString(), "");
  EXPECT_EQ(device["deviceID"].asString(), "");
  EXPECT_TRUE(device["controlUnitVersion"].isString());
  EXPECT_EQ(body["info"]["driver"]["version"].asString(), "10.10.8.0");
  // Empty because no version file has been stored yet.
  EXPECT_EQ(body["firmwareVersionInCache"].asString(), "");
  EXPECT_FALSE(cached());
}

TEST_F(UpdaterWorkerTest, ADownloadIsStoredOnlyWhenItCarriesVersionAndData) {
  struct Case {
    const char* answer;
    bool stored;
    std::string image;
  };
  // Null and the empty array count as absent, while empty texts count as present and are stored.
  // Action 3 asks for nothing, and the text "1" is no number, so that answer is refused whole.
  // "AAEC" is Base64 for the bytes 0, 1, 2; the expected string needs its length because it begins
  // with a zero byte.
  const Case cases[] = {
      {R"({"action": 1, "firmwareVersion": "5.9.0"})", false, ""},
      {R"({"action": 1, "firmwareVersion": "5.9.0", "firmwareData": null})", false, ""},
      {R"({"action": 1, "firmwareVersion": [], "firmwareData": "AAEC"})", false, ""},
      {R"({"action": 3, "firmwareVersion": "5.9.0", "firmwareData": "AAEC"})", false, ""},
      {R"({"action": "1", "firmwareVersion": "5.9.0", "firmwareData": "AAEC"})", false, ""},
      {R"({"action": 1, "firmwareVersion": "", "firmwareData": ""})", true, ""},
      {R"({"action": 1, "firmwareVersion": "5.9.0", "firmwareData": "AAEC"})", true, std::string("\x00\x01\x02", 3)},
  };
  for (const Case& c : cases) {
    // Emptied before each case, so that a stored file can only come from the answer under test.
    std::filesystem::remove(cacheFile(".json"));
    std::filesystem::remove(cacheFile(".con"));
    round(c.answer);
    EXPECT_EQ(worker->isNeedUpdateFW(Utils::Encodings::utf8_to_wstr(serial)), c.stored) << c.answer;
    if (c.stored) {
      EXPECT_EQ(readText(cacheFile(".con")), c.image) << c.answer;
    }
  }
  // The version file is tab-indented, and goes back to the server.
  EXPECT_EQ(readText(cacheFile(".json")), "{\n\t\"version\" : \"5.9.0\"\n}\n");
  // The version stored by the last case is what this registration has to carry.
  round(R"({"action": 0})");
  EXPECT_EQ(json(server.bodies("/registerInstance").back())["firmwareVersionInCache"].asString(), "5.9.0");
}

TEST_F(UpdaterWorkerTest, AnInstallationWithoutMembersFindsNoImageAndReportsNothing) {
  LogTest::LogCapture log;
  // An installation stores whatever came, so both files exist, one with a null version and one
  // empty. The cache therefore looks filled, and the attempt fails only when the image is read.
  round(R"({"action": 2})");
  EXPECT_EQ(readText(cacheFile(".json")), "{\n\t\"version\" : null\n}\n");
  EXPECT_EQ(readText(cacheFile(".con")), "");
  EXPECT_EQ(log.count(L"Не удалось прочитать файл ПО для " + Utils::Encodings::utf8_to_wstr(serial)), 1);
  EXPECT_TRUE(server.bodies("/updateStatus").empty());
  EXPECT_TRUE(loading().codes.empty());
}

TEST_F(UpdaterWorkerTest, AnOpenShiftOrDocumentRefusesTheInstallationAndEmptiesTheCache) {
  struct Case {
    bool shiftOpen;
    uint32_t document;
    const char* message;
  };
  const Case cases[] = {
      {true, 0, "Ошибка обновления: Смена открыта, операция невозможна"},
      {false, 1, "Ошибка обновления: Документ открыт - операция невозможна"},
  };
  for (const Case& c : cases) {
    // Both fields are set in each case, so the second case also closes the shift that the first
    // one opened.
    model.with([&](P5Sim::RegisterState& s) {
      s.status.shiftOpen = c.shiftOpen;
      s.status.documentType = c.document;
    });
    round(installAnswer(FirmwareTest::patterned(300), "5.9.0"));
    const Json::Value report = json(server.bodies("/updateStatus").back());
    EXPECT_EQ(report["message"].asString(), c.message);
    EXPECT_TRUE(report["error"].asBool());
    EXPECT_FALSE(report["updated"].asBool());
    EXPECT_EQ(report["progress"].asInt(), 100);
    // The round passes the refusal to finishUpdate, which removes both files; the same image is
    // not tried again.
    EXPECT_FALSE(cached());
    EXPECT_TRUE(loading().codes.empty());
  }
}

TEST_F(UpdaterWorkerTest, InstallsTheCachedImageAndTellsServerAndCashier) {
  // At 25600 / 100 = 256 bytes a block, 26000 bytes reach past block 100, so that a second loading
  // report falls due.
  const std::vector<uint8_t> image = FirmwareTest::patterned(26000);
  withLoading([](P5Sim::FirmwareLoading& l) {
    l.restartDelayMs = 30;
    l.versionAfterRestart = "5.9.0";
  });
  // Another thread's command during the installation is refused. It asks
  // once the load began, and gets its turn at the query mutex between two
  // of the worker's exchanges.
  std::atomic<int> otherThreadError{-1};
  // Declared outside the hook because the thread outlives the hook's call and is joined after the
  // round.
  std::thread other;
  // The hook starts the thread but must not wait for it: the thread needs the query mutex, which
  // becomes free only after this exchange. Running once matters too, since assigning to a
  // std::thread that is still joinable ends the process.
  layer.onCommand(
      P5Sim::kSystemChannel, "+@",
      [&](const P5Sim::Command&) {
        other = std::thread([&] { otherThreadError = QueryTest::errorOf([&] { device->doGetStatusBytes(); }); });
        return P5Sim::Reply::ok();
      },
      P5Sim::Times::once());
  round(installAnswer(image, "5.9.0"));
  // Makes the other thread's result final before it is read; destroying a thread that was not
  // joined would end the process.
  other.join();
  EXPECT_EQ(loading().mainImage, image);
  EXPECT_EQ(otherThreadError.load(), LIBPLIX_ERROR_DENIED_DURING_UPDATE);
  EXPECT_EQ(QueryTest::errorOf([&] { device->doGetStatusBytes(); }), 0);  // and accepted after it

  const std::vector<std::string> messages = statusMessages();
  // Stops the test on another count, because the checks below index the list.
  ASSERT_EQ(messages.size(), 5u) << ::testing::PrintToString(messages);
  EXPECT_EQ(messages[0], "");
  EXPECT_EQ(messages[1], "Идет загрузка ПО ККТ");  // block 0
  EXPECT_EQ(messages[2], "Идет загрузка ПО ККТ");  // block 100
  // 0.7 * 25600 / 26000 * 100 is about 68.9, cut to 68.
  EXPECT_EQ(json(server.bodies("/updateStatus")[2])["progress"].asInt(), static_cast<int>(0.7 * 25600 / 26000 * 100));
  EXPECT_EQ(messages[3], "ККТ перезагружается");
  EXPECT_EQ(messages[4], "Обновление завершено. Версия ПО ККТ - 5.9.0");
  EXPECT_FALSE(cached());

  // The two slips: centred, the headings double-sized, three beeps.
  const P5Sim::PrintRecord print = model.state().print;
  // The register holds its text in code page 866; it is turned into UTF-8 here to compare with the
  // literals.
  std::vector<std::pair<int, std::string>> lines;
  for (const P5Sim::PrintedLine& line : print.lines) {
    lines.emplace_back(line.attribute, Utils::Encodings::wstr_to_utf8(Utils::Encodings::to_wchar(
                                           std::string(line.text.begin(), line.text.end()), Utils::Encodings::Cp866)));
  }
  ASSERT_EQ(lines.size(), 8u);
  // A double-sized line holds 24 characters, half of the usual 48: the eight letters get (24 - 8)
  // / 2 = 8 spaces on each side.
  EXPECT_EQ(lines[0], (std::pair<int, std::string>{0xC0, "        ВНИМАНИЕ        "}));
  EXPECT_EQ(lines[1].first, 0);
  // find counts bytes of UTF-8, but only spaces stand before the text, so the offset equals the
  // column.
  EXPECT_EQ(lines[1].second.find("ЗАПУЩЕНО ОБНОВЛЕНИЕ ПО ККТ"), 11u);  // (48 - 26) / 2 spaces
  // Fourteen characters of text leave (24 - 14) / 2 = 5 spaces on each side.
  EXPECT_EQ(lines[7], (std::pair<int, std::string>{0xC0, "     ВЕРСИЯ - 5.9.0     "}));
  EXPECT_EQ(print.beeps, (std::vector<std::pair<int, int>>(3, {440, 500})));
  EXPECT_TRUE(device->transport()->isActive());
}

TEST_F(UpdaterWorkerTest, ARegisterThatDoesNotTellItsVersionIsStillReportedAsUpdated) {
  device->setNetworkRelay(std::make_unique<RelayTest::RecordingRelay>(relayCalls, true));
  device->setFirmwareTimings([] {
    FirmwareTimings t = FirmwareTimings::scaled(kScale);
    // The versions stay refused, so the wait runs to its end; a short window keeps the test quick.
    t.onlineUpdateWindow = 200;
    return t;
  }());
  // From the load on, the register answers but never with its versions.
  layer.onCommand(
      P5Sim::kSystemChannel, "+@",
      [&](const P5Sim::Command&) {
        // Refused only once the load has begun, because the round reads the versions with the same
        // command for its description and would end there otherwise.
        layer.refuse(P5Sim::kFiscalChannel, "22", P5Sim::WireCode::of(0x3432));
        return P5Sim::Reply::ok();
      },
      P5Sim::Times::once());
  withLoading([](P5Sim::FirmwareLoading& l) { l.restartDelayMs = 10; });
  round(installAnswer(FirmwareTest::patterned(300), "5.9.0"));
  const std::vector<std::string> messages = statusMessages();
  ASSERT_FALSE(messages.empty());
  // The message ends after the dash: the version is unknown, but the installation still counts as
  // done.
  EXPECT_EQ(messages.back(), "Обновление завершено. Версия ПО ККТ - ");
  const Json::Value report = json(server.bodies("/updateStatus").back());
  EXPECT_FALSE(report["error"].asBool());
  EXPECT_EQ(report["progress"].asInt(), 100);
  // The closing slip says so too.
  const P5Sim::PrintRecord print = model.state().print;
  ASSERT_EQ(print.lines.size(), 8u);
  const std::string last(print.lines[7].text.begin(), print.lines[7].text.end());
  // The nine characters of the text leave 15 spaces of the 24: seven go before it and eight
  // behind.
  EXPECT_EQ(Utils::Encodings::wstr_to_utf8(Utils::Encodings::to_wchar(last, Utils::Encodings::Cp866)),
            "       ВЕРСИЯ - " + std::string(8, ' '));
  EXPECT_FALSE(cached());
  EXPECT_TRUE(device->transport()->isActive());
  // The installation ran to its end: the relay carries again.
  EXPECT_EQ(relayCalls, (std::vector<std::string>{"stop", "start"}));
}

// A register that answers its versions after the restart is back, even when
// the application version it names is empty: one reopen and one read, not
// a reopen after another until the window closes.
TEST_F(UpdaterWorkerTest, TheFirstVersionReadAfterTheRestartEndsTheReconnection) {
  device->setFirmwareTimings([] {
    FirmwareTimings t = FirmwareTimings::scaled(kScale);
    t.onlineUpdateWindow = 2000;
    return t;
  }());
  // The simulated port counts how often it was opened; the cast gives null if the device uses
  // another kind of port.
  const auto* port = dynamic_cast<const P5Sim::SimPort*>(device->transport()->port());
  ASSERT_NE(port, nullptr);
  // The empty version is the case in point: it has to count as an answer just as "5.9.0" does.
  for (const std::string version : {"5.9.0", ""}) {
    withLoading([&](P5Sim::FirmwareLoading& l) {
      l.restartDelayMs = 0;
      l.versionAfterRestart = version;
    });
    // The port and the log of sent commands count on through both cases, so each case compares
    // with its own starting values.
    const int opensBefore = port->opens();
    const size_t readsBefore = sent("22");
    round(installAnswer(FirmwareTest::patterned(300), "5.9.0"));
    EXPECT_EQ(port->opens() - opensBefore, 1) << version;
    // The round's description, the reconnection.
    EXPECT_EQ(sent("22") - readsBefore, 2u) << version;
    ASSERT_FALSE(statusMessages().empty());
    EXPECT_EQ(statusMessages().back(), "Обновление завершено. Версия ПО ККТ - " + version);
    const Json::Value report = json(server.bodies("/updateStatus").back());
    EXPECT_FALSE(report["error"].asBool()) << version;
    EXPECT_FALSE(cached()) << version;
  }
}

// On a serial line a speed whose version read is refused as unsupported
// ends that pass over the speeds only: after the pause the next pass finds
// the register again and reports the version it names.
TEST_F(UpdaterWorkerTest, OnASerialLineARefusedSpeedEndsOnlyItsPass) {
  device->close();
  // Started without a server, as in the set-up, so that no worker of its
  // own runs beside the round run here.
  std::filesystem::remove(settingsFile);
  startHostTerminal(94, "term-f", 115200);
  configureServer();
  // The device was started anew, so the pointer from the set-up is replaced.
  worker = device->updaterWorker();
  ASSERT_NE(worker, nullptr);
  device->setFirmwareTimings([] {
    FirmwareTimings t = FirmwareTimings::scaled(kScale);
    t.onlineUpdateWindow = 30000;  // generous: the wait ends once the register answers
    return t;
  }());
  withLoading([](P5Sim::FirmwareLoading& l) {
    l.restartDelayMs = 0;
    l.versionAfterRestart = "5.9.1";
  });
  // Once the load began, the first version read after it is refused.
  layer.onCommand(
      P5Sim::kSystemChannel, "+@",
      [&](const P5Sim::Command&) {
        // Set inside the hook so that the round's first version read, made before the load, is not
        // the one refused. It applies once, which leaves the next pass free to succeed.
        layer.refuse(P5Sim::kFiscalChannel, "22", P5Sim::WireCode::of(0x313A), P5Sim::Times::once());
        return P5Sim::Reply::ok();
      },
      P5Sim::Times::once());
  LogTest::LogCapture log;
  round(installAnswer(FirmwareTest::patterned(300), "5.9.1"));
  ASSERT_FALSE(statusMessages().empty());
  EXPECT_EQ(statusMessages().back(), "Обновление завершено. Версия ПО ККТ - 5.9.1");
  // One line for the refused try and one for the pass that succeeds.
  EXPECT_EQ(log.count(L"Пробуем 115200 бод..."), 2);
  EXPECT_EQ(log.count(L"Связь восстановлена на скорости 115200 бод =)"), 1);
  EXPECT_EQ(log.count(L"Неудача =("), 0);  // the refusal is not a failed speed
}

TEST_F(UpdaterWorkerTest, AFailedInstallationLeavesTheRelayAndTheWorkerStopped) {
  // A download only fills the cache, so that the installation can be called directly below,
  // outside a round.
  round(downloadAnswer(FirmwareTest::patterned(300), "5.9.0"));
  ASSERT_TRUE(cached());
  device->setNetworkRelay(std::make_unique<RelayTest::RecordingRelay>(relayCalls, true));
  // The register is gone for good once the load has begun: the closing
  // slip cannot print.
  withLoading([](P5Sim::FirmwareLoading& l) { l.restartDelayMs = 600000; });
  device->setFirmwareTimings([] {
    FirmwareTimings t = FirmwareTimings::scaled(kScale);
    // Far shorter than the restart delay of 600000, so the wait gives up while the register is
    // still away.
    t.onlineUpdateWindow = 200;
    return t;
  }());
  // Shows that the worker was idle before the call too, since it is this test that drives the
  // installation.
  ASSERT_FALSE(worker->isRunning());
  // The error reaches the caller although the last status report reads like a normal end with an
  // unknown version.
  EXPECT_NE(QueryTest::errorOf([&] { device->onlineUpdate(true); }), 0);
  EXPECT_EQ(statusMessages().back(), "Обновление завершено. Версия ПО ККТ - ");
  // Neither comes back after a failure; the link does.
  EXPECT_FALSE(worker->isRunning());
  // No "start" follows the "stop", in contrast to an installation that runs to its end.
  EXPECT_EQ(relayCalls, (std::vector<std::string>{"stop"}));
  EXPECT_TRUE(device->transport()->isActive());
}

TEST_F(UpdaterWorkerTest, ASerialNumberThatIsNoPlainNameEndsTheRoundWithOneLine) {
  // Changed after the device has started; the round asks the register again and meets the new
  // number.
  model.with([](P5Sim::RegisterState& s) { s.identity.serialNumber = P5Sim::bytesOf("../etc"); });
  LogTest::LogCapture log;
  // Called directly, since the round ends before an answer from the server would matter.
  worker->thread_routine();
  EXPECT_EQ(log.count(L"Серийный номер ККТ не годится для имени файла"), 1);
  // The connection opened first carries no registration.
  EXPECT_TRUE(server.bodies("/registerInstance").empty());
  EXPECT_TRUE(std::filesystem::is_empty(home / "updater"));
}

TEST_F(UpdaterWorkerTest, GetFwDecodesTheCachedImage) {
  const std::wstring wideSerial = Utils::Encodings::utf8_to_wstr(serial);
  std::vector<uint8_t> image;
  LogTest::LogCapture log;
  // Nothing is cached yet, so the first call shows the missing file: false and one log line.
  EXPECT_FALSE(worker->getFW(wideSerial, image));
  EXPECT_EQ(log.count(L"Fw for " + wideSerial + L" not found"), 1);
  const std::vector<uint8_t> sent = FirmwareTest::patterned(5000);
  const std::vector<uint8_t> file = encodeFirmwareImage(sent, testKey());
  // Written without a version file, which getFW does not need. The temporary stream closes at the
  // end of the statement, so the file is complete before it is read.
  std::ofstream(cacheFile(".con"), std::ios::binary).write(reinterpret_cast<const char*>(file.data()), file.size());
  ASSERT_TRUE(worker->getFW(wideSerial, image));
  EXPECT_EQ(image, sent);
}

// A new installation: the real Linux folders under a driver home that has
// no cache folder yet.
class UpdaterFreshHomeTest : public UpdaterWorkerTest {
 protected:
  // The base runs first because it makes `home` and starts the device with the rig's folders. Only
  // then do the variable and the real Linux platform take over, so the rounds of the test look for
  // the cache below freshHome.
  void SetUp() override {
    UpdaterWorkerTest::SetUp();
    freshHome = home / "fresh-home";
    // Kept as an optional so that the tear-down can tell a variable that was unset from one that
    // was empty.
    if (const char* previous = std::getenv("VKD10_HOME")) previousHome = previous;
    ::setenv("VKD10_HOME", freshHome.c_str(), 1);
    Utils::setHostPlatform(std::make_shared<Utils::LinuxHostPlatform>());
  }
  void TearDown() override {
    UpdaterWorkerTest::TearDown();
    if (previousHome) {
      ::setenv("VKD10_HOME", previousHome->c_str(), 1);
    } else {
      ::unsetenv("VKD10_HOME");
    }
  }
  // Where the Linux platform is expected to put the cache below the driver's home; the tests here
  // only ever create it through the updater.
  std::filesystem::path cacheFolder() const { return freshHome / "cache" / "updater"; }
  std::vector<std::string> cachedNames() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(cacheFolder()))
      names.push_back(entry.path().filename().string());
    // A directory is listed in no fixed order, so the names are sorted for the comparison.
    std::sort(names.begin(), names.end());
    return names;
  }

  std::filesystem::path freshHome;
  std::optional<std::string> previousHome;
};

TEST_F(UpdaterFreshHomeTest, AnInstallationOrderedOnANewInstallationIsInstalled) {
  // Makes sure that the folder found later was made by the round itself.
  ASSERT_FALSE(std::filesystem::exists(freshHome / "cache"));
  const std::vector<uint8_t> image = FirmwareTest::patterned(3000);
  withLoading([](P5Sim::FirmwareLoading& l) {
    l.restartDelayMs = 30;
    l.versionAfterRestart = "5.9.0";
  });
  round(installAnswer(image, "5.9.0"));
  EXPECT_EQ(loading().mainImage, image);
  ASSERT_FALSE(statusMessages().empty());
  EXPECT_EQ(statusMessages().back(), "Обновление завершено. Версия ПО ККТ - 5.9.0");
  // The folder is the owner's alone, and holds nothing once installed.
  ASSERT_TRUE(std::filesystem::is_directory(cacheFolder()));
  // The mask keeps the permission bits for owner, group and others; what remains must be exactly
  // 0700.
  EXPECT_EQ(std::filesystem::status(cacheFolder()).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_all);
  EXPECT_TRUE(cachedNames().empty()) << ::testing::PrintToString(cachedNames());
}

TEST_F(UpdaterFreshHomeTest, ADownloadIsKeptWholeAndAFolderThatCannotBeMadeKeepsNothing) {
  round(downloadAnswer(FirmwareTest::patterned(500), "5.9.0"));
  // Both files, under their own names only: no temporary file is left.
  EXPECT_EQ(cachedNames(), (std::vector<std::string>{serial + ".con", serial + ".json"}));
  // Shows that the rename brought over the full content, not just the name.
  EXPECT_EQ(readText((cacheFolder() / (serial + ".json")).string()), "{\n\t\"version\" : \"5.9.0\"\n}\n");
  // Encoding the same image with the same key gives the bytes expected in the file.
  const std::vector<uint8_t> file = encodeFirmwareImage(FirmwareTest::patterned(500), testKey());
  EXPECT_EQ(readText((cacheFolder() / (serial + ".con")).string()), std::string(file.begin(), file.end()));

  // A cache folder that cannot be made: nothing is kept, the installation
  // finds no firmware, and the server hears nothing of it.
  std::filesystem::remove_all(cacheFolder());
  // A plain file now holds the folder's name, so the folder cannot be made and neither cache file
  // can be written.
  std::ofstream(cacheFolder()) << "not a folder";
  LogTest::LogCapture log;
  round(installAnswer(FirmwareTest::patterned(500), "5.9.0"));
  // With no files in the cache the installation is taken as not needed, which is why no failure is
  // reported.
  EXPECT_EQ(log.count(L"Обновление ПО для " + Utils::Encodings::utf8_to_wstr(serial) + L" не требуется"), 1);
  EXPECT_TRUE(server.bodies("/updateStatus").empty());
  EXPECT_TRUE(loading().codes.empty());
}

// Unlike the worker tests, these let the device decide by itself whether its updater thread runs.
class UpdaterStartTest : public UpdaterRig {};

TEST_F(UpdaterStartTest, TheWorkerRunsOnlyWhenServerKeyAndVectorAreSet) {
  serial = "00106100000123";
  startModel();
  EXPECT_FALSE(device->updaterWorker()->isRunning());
  // The configuration is looked at when the device starts, so each case needs a close and a new
  // start.
  device->close();
  configureServer(false);
  startModel();
  EXPECT_FALSE(device->updaterWorker()->isRunning());
  device->close();

  configureServer(true);
  startModel();
  EXPECT_TRUE(device->updaterWorker()->isRunning());
  // The first round begins without waiting for the pause, so a request shows that the thread
  // really works.
  ASSERT_TRUE(server.waitForRequests(1));
  // Closing stops it.
  device->close();
  EXPECT_FALSE(device->updaterWorker()->isRunning());
}

}  // namespace
}  // namespace Plix10::FiscalPrinter::Quen::UpdaterTest
