// The remote-connection device through the C interface against a fake
// server: what goes on the wire byte for byte, the CONNECT and answer waits,
// the RESPONSE rules, and that no operation ever runs twice.
#include <cstdio>
#include <fstream>
#include <memory>

#include <gtest/gtest.h>

#include "driver/capi/libplix10.h"
#include "driver/ports/ports_test_support.h"
#include "driver/remote/fake_peer_test_util.h"
#include "driver/remote/remote_handle_test_util.h"

namespace Plix10::FiscalPrinter::Remote {
namespace {

using Testing::FakeRpcServer;
using Testing::hex;
using Testing::RawPacket;
using Action = FakeRpcServer::Action;

// Ties each test's handle to its own server: SetUp() registers the detectors with that server's
// port and writes the connection settings, but opens nothing. A test calls openOk() itself, which
// already puts one CONNECT and two REQUESTs on the wire, so packet counts and indexes in the tests
// start after those three.
class RpcDeviceTest : public Testing::RemoteHandleTest {
 protected:
  void SetUp() override {
    RemoteTimings timings;
    // The server is a member, so it exists and has its port before SetUp() runs.
    timings.serverPort = server.port();
    // Short waits keep the tests about silence quick, since each unanswered ping costs one such
    // wait.
    timings.keepAliveWait = 150;
    timings.rewritePause = 10;
    timings.busyPause = 20;
    timings.queryLimit = 1500;
    timings.temporaryWait = 1500;
    timings.temporaryConnectTimeout = 1500;
    registerRemoteDetectors(timings);
    RemoteHandleTest::SetUp();
    // A failed ASSERT in the base SetUp() only returns from that function, so without this check
    // the settings would be written after a failed setup.
    if (HasFatalFailure()) return;
    setting(LIBPLIX_SETTING_REMOTE_SERVER_ADDR, L"127.0.0.1");
    setting(LIBPLIX_SETTING_REMOTE_SERVER_CONNECTION_TIMEOUT, L"1500");
    // A distinctive value, so that a search of the CONNECT body or of the log cannot hit it by
    // chance.
    setting(LIBPLIX_SETTING_ACCESS_PASSWORD, L"Secret-Access-77");
  }
  void TearDown() override {
    // Cleared before the base teardown, so a packet that arrives during it meets the default
    // answers and not a handler with dead references.
    server.setHandler(nullptr);  // its captures die with the test body
    RemoteHandleTest::TearDown();
  }

  FakeRpcServer server;
};

TEST_F(RpcDeviceTest, OpenConnectsAndCachesWhatTheServerSays) {
  server.responseParams = R"([{"t":3,"s":0,"n":65559,"v":"00106700000001"},{"t":0,"s":0,"n":65544,"v":57},
                               {"t":2,"s":0,"n":65736,"v":true}])";
  openOk();
  const auto packets = server.packets();
  // CONNECT, then the model flags and status queries of RPCFiscalPrinter::init(). A fourth packet
  // would mean that opening talks to the server more than it should.
  ASSERT_EQ(packets.size(), 3u);
  // CONNECT: sign, 20 zero bytes, id 256 (0x0100), type 2, then the length.
  EXPECT_EQ(hex(packets[0].header).substr(0, 54), "629C5DB6" + std::string(40, '0') + "000102");
  EXPECT_EQ(packets[0].fields.len, packets[0].body.size());
  // The settings that concern only this client must not reach the server, while the access
  // password must, though it may not be logged.
  const std::string connectBody = packets[0].body;
  EXPECT_NE(connectBody.find("Secret-Access-77"), std::string::npos);  // the server needs it
  EXPECT_EQ(connectBody.find("RemoteServerAddr"), std::string::npos);
  EXPECT_EQ(connectBody.find("RemoteServerConnectionTimeout"), std::string::npos);
  EXPECT_EQ(connectBody.find("LibraryPath"), std::string::npos);
  EXPECT_FALSE(logged(L"Secret-Access-77"));
  // The two start-up REQUESTs carry the device id of CONNECT OK and the next ids.
  EXPECT_EQ(packets[1].fields.id, 257);
  // CONNECT took 256, so the counter moves by one with each REQUEST.
  EXPECT_EQ(packets[2].fields.id, 258);
  // Characters 8 to 47 are header bytes 4 to 23, the device id that was all zeros in CONNECT.
  EXPECT_EQ(hex(packets[1].header).substr(8, 40), "0102030405060708090A0B0C0D0E0F1011121314");
  EXPECT_NE(packets[1].body.find("libplix_read_model_flags"), std::string::npos);
  EXPECT_NE(packets[2].body.find("libplix_query_data"), std::string::npos);

  wchar_t serial[64] = {};
  libplix_set_param_int(handle, LIBPLIX_PARAM_DATA_TYPE, LIBPLIX_DT_SERIAL_NUMBER);
  ASSERT_EQ(libplix_query_data(handle), 0);
  libplix_get_param_str(handle, LIBPLIX_PARAM_SERIAL_NUMBER, serial, 64);
  EXPECT_EQ(std::wstring(serial), L"00106700000001");
}

TEST_F(RpcDeviceTest, RequestBodyIsByteExact) {
  openOk();
  libplix_set_param_str(handle, LIBPLIX_PARAM_SERIAL_NUMBER, L"ab");
  ASSERT_EQ(libplix_beep(handle), 0);
  const RawPacket request = server.packets().back();
  // {"m":"libplix_beep","w":false,"p":[{"t":3,"s":0,"n":65559,"np":false,"u":false,"v":"ab"}]},
  // every element under the empty key.
  const std::string expected =
      "54000000"  // document length 84
      "026D00"
      "0D000000"
      "6C6962706C69785F6265657000"  // "m": "libplix_beep"
      "087700"
      "00"  // "w": false
      "047000"
      "34000000"  // "p": array of 52 bytes
      "0300"
      "2D000000"  // element with the empty key
      "107400"
      "03000000"
      "107300"
      "00000000"
      "106E00"
      "17000100"
      "086E7000"
      "00"
      "087500"
      "00"
      "027600"
      "03000000"
      "616200"
      "00"
      "00"
      "00";
  // The lengths nest. The element takes 45 bytes (0x2D). The array adds 4 for its length, 2 for
  // the type and empty key and 1 terminator, giving 52 (0x34). The document is 4 for its length,
  // 20 for "m", 4 for "w", 55 for "p" and 1 terminator, giving 84 (0x54). A change to any field
  // shifts all the lengths around it.
  EXPECT_EQ(hex(request.body), expected);
  EXPECT_EQ(request.fields.len, request.body.size());
}

// The server holds the REQUEST back and answers pings only, so the client has to go on waiting as
// long as PONGs come.
TEST_F(RpcDeviceTest, PingIsThirtyOneBytesAndKeepsARequestAlive) {
  openOk();
  int pongsToGo = 3;
  server.setHandler([&](int client, const RawPacket& packet) {
    if (packet.fields.type == PacketRequest) return Action::Handled;  // working on it
    if (packet.fields.type == PacketPing) {
      FakeRpcServer::answer(client, PacketPong, packet.fields.id, FakeRpcServer::bsonOfJson("{\"p\":1}"));
      // The third ping gets its PONG and then the RESPONSE to the held REQUEST, which ends the
      // wait with exactly three pings sent.
      if (--pongsToGo == 0) {
        const RawPacket request = server.packetsOfType(PacketRequest).back();
        FakeRpcServer::answer(client, PacketResponse, request.fields.id, FakeRpcServer::responseBody(0, ""));
      }
      return Action::Handled;
    }
    return Action::Default;
  });
  EXPECT_EQ(libplix_beep(handle), 0);
  const auto pings = server.packetsOfType(PacketPing);
  ASSERT_EQ(pings.size(), 3u);
  // 31 bytes is the bare header: 4 sign, 20 device id, 2 id, 1 type and 4 length, with no body.
  EXPECT_EQ(pings[0].header.size() + pings[0].body.size(), 31u);
  // Pings count from 1 on their own and take nothing from the REQUEST ids, which start at 256 with
  // CONNECT.
  EXPECT_EQ(pings[0].fields.id, 1);
  EXPECT_EQ(pings[1].fields.id, 2);
}

TEST_F(RpcDeviceTest, ASilentServerEndsTheRequestAfterFiveUnansweredPings) {
  openOk();
  // Swallows REQUESTs and pings but leaves the connection open, so the client can learn of the
  // failure only by running out of pings.
  server.setHandler([](int, const RawPacket& packet) {
    return packet.fields.type == PacketRequest || packet.fields.type == PacketPing ? Action::Handled : Action::Default;
  });
  EXPECT_EQ(code(libplix_beep(handle)), LIBPLIX_ERROR_NO_CONNECTION);
  // The first silent wait sends ping 1 and the sixth one gives up, so five pings go out.
  EXPECT_EQ(server.packetsOfType(PacketPing).size(), 5u);
  EXPECT_EQ(server.packetsOfType(PacketRequest).size(), 3u);  // two at start-up, one beep
}

// INVALID DEVICE under the REQUEST's own id, on the connection that carried it, proves that the
// server ran nothing. That is the one case in which query() may send the REQUEST again.
TEST_F(RpcDeviceTest, InvalidDeviceToTheRequestReconnectsAndResendsTheSameRequest) {
  openOk();
  bool refused = false;
  server.setHandler([&](int client, const RawPacket& packet) {
    if (packet.fields.type == PacketRequest && !refused) {
      refused = true;
      FakeRpcServer::answer(client, PacketInvalidDevice, packet.fields.id);
      return Action::Handled;
    }
    return Action::Default;
  });
  ASSERT_EQ(libplix_beep(handle), 0);
  const auto requests = server.packetsOfType(PacketRequest);
  // Two from start-up, the refused one and its repeat.
  ASSERT_EQ(requests.size(), 4u);
  // Equal headers mean the same id as well as the same device id, which the server hands out again
  // in the second CONNECT OK.
  EXPECT_EQ(requests[2].header, requests[3].header);
  EXPECT_EQ(requests[2].body, requests[3].body);
  EXPECT_EQ(server.packetsOfType(PacketConnect).size(), 2u);
  // The resend drew no id: the next packet takes the one after.
  ASSERT_EQ(libplix_beep(handle), 0);
  // With 259 for the refused beep, the second CONNECT takes 260, the repeat is 259 again and this
  // beep gets 261, hence the 2.
  EXPECT_EQ(server.packetsOfType(PacketRequest).back().fields.id, requests[3].fields.id + 2);
}

// The server ran the request, then the connection broke before its answer:
// the outcome is unknown, so the operation fails and is never sent again.
TEST_F(RpcDeviceTest, ARequestWhoseAnswerWasLostIsNeverSentAgain) {
  openOk();
  bool dropped = false;
  server.setHandler([&](int client, const RawPacket& packet) {
    if (packet.fields.type == PacketRequest && !dropped) {
      dropped = true;
      // The REQUEST has been received by now, so the client cannot tell whether it was carried
      // out.
      return Action::Close;
    }
    // The new connection has no device: the server says so to whatever comes.
    if (packet.fields.type == PacketPing || packet.fields.type == PacketRequest) {
      // Until a second CONNECT arrives, a REQUEST is refused as coming from an unknown device;
      // after it, the default answers apply.
      if (packet.fields.type == PacketRequest && server.packetsOfType(PacketConnect).size() < 2) {
        FakeRpcServer::answer(client, PacketInvalidDevice, packet.fields.id);
        return Action::Handled;
      }
      if (packet.fields.type == PacketPing) {
        // This answer carries the ping's id, not the REQUEST's. query() must therefore give up
        // with no connection and may not reconnect and repeat.
        FakeRpcServer::answer(client, PacketInvalidDevice, packet.fields.id);
        return Action::Handled;
      }
    }
    return Action::Default;
  });
  libplix_set_param_int(handle, LIBPLIX_PARAM_SUM, 100);
  EXPECT_EQ(code(libplix_beep(handle)), LIBPLIX_ERROR_NO_CONNECTION);
  EXPECT_EQ(description(), L"Нет связи");
  auto requests = server.packetsOfType(PacketRequest);
  // Two from start-up and one beep; a fourth would be the forbidden repeat.
  EXPECT_EQ(requests.size(), 3u);
  // The next operation meets INVALID DEVICE with its own REQUEST and reconnects.
  EXPECT_EQ(libplix_beep(handle), 0);
  requests = server.packetsOfType(PacketRequest);
  // The second beep adds its refused REQUEST and the repeat of it, 3 + 2. Nothing of the first
  // beep is sent again.
  ASSERT_EQ(requests.size(), 5u);
  EXPECT_EQ(requests[3].header, requests[4].header);
  EXPECT_EQ(server.packetsOfType(PacketConnect).size(), 2u);
}

// One row of the CONNECT table: what the server answers, and the code and text that libplix_open()
// must then give.
struct ConnectCase {
  const char* name;
  // PacketConnectOk leaves the answer to the server's default handling; a negative value means no
  // answer at all.
  int answerType;
  int busyAnswers;  // DEVICE BUSY answers before it; -1: always busy
  std::string body;
  int code;
  std::wstring description;
};

class RpcConnectTest : public RpcDeviceTest, public ::testing::WithParamInterface<ConnectCase> {};

TEST_P(RpcConnectTest, AnswersToConnect) {
  const ConnectCase& c = GetParam();
  // By value: a CONNECT sent again just before the wait ran out may reach the
  // server after this test's body has returned.
  auto busy = std::make_shared<int>(c.busyAnswers);
  server.setHandler([busy, c](int client, const RawPacket& packet) {
    if (packet.fields.type != PacketConnect) return Action::Default;
    if (*busy != 0) {
      // A positive count runs down to 0 and lets the real answer through; -1 never changes, so the
      // server stays busy until the client's connection timeout ends.
      if (*busy > 0) --*busy;
      FakeRpcServer::answer(client, PacketDeviceBusy, packet.fields.id);
      return Action::Handled;
    }
    if (c.answerType == PacketConnectOk) return Action::Default;
    if (c.answerType < 0) return Action::Handled;  // silence
    FakeRpcServer::answer(client, c.answerType, packet.fields.id, c.body);
    return Action::Handled;
  });
  EXPECT_EQ(code(libplix_open(handle)), c.code) << c.name;
  EXPECT_EQ(description(), c.description) << c.name;
}

// The codes differ by how the wait ended. Time running out after DEVICE BUSY gives the busy error,
// no packet at all gives "Нет связи", and an answer that connect() has no case for, such as
// INTERNAL ERROR, gives the exchange error. "abc" cannot be BSON, whose shortest document is 5
// bytes.
INSTANTIATE_TEST_SUITE_P(
    Table, RpcConnectTest,
    ::testing::Values(ConnectCase{"busy three times", PacketConnectOk, 3, "", 0, L"Ошибок нет"},
                      ConnectCase{"always busy", PacketConnectOk, -1, "", LIBPLIX_ERROR_RCP_SERVER_BUSY,
                                  L"Устройство на сервере удалённого подключения занято другим клиентом"},
                      ConnectCase{"invalid version", PacketInvalidVersion, 0, "", LIBPLIX_ERROR_RCP_SERVER_VERSION,
                                  L"Некорректная версия протокола обмена с сервером удалённого подключения"},
                      ConnectCase{"connect error", PacketConnectError, 0,
                                  FakeRpcServer::bsonOfJson(R"({"e":{"c":{"$numberInt":"4"},"d":"Порт недоступен"}})"),
                                  4, L"Порт недоступен"},
                      ConnectCase{"connect error not bson", PacketConnectError, 0, "abc",
                                  LIBPLIX_ERROR_RCP_SERVER_EXCHANGE,
                                  L"Ошибка обмена с сервером удалённого подключения"},
                      ConnectCase{"internal error", PacketInternalError, 0, "", LIBPLIX_ERROR_RCP_SERVER_EXCHANGE,
                                  L"Ошибка обмена с сервером удалённого подключения"},
                      ConnectCase{"silence", -1, 0, "", LIBPLIX_ERROR_NO_CONNECTION, L"Нет связи"}),
    [](const auto& info) {
      std::string name = info.param.name;
      // GoogleTest allows only letters, digits and underscores in these names, so "busy three
      // times" becomes "busy_three_times".
      for (char& ch : name)
        if (ch == ' ') ch = '_';
      return name;
    });

TEST_F(RpcDeviceTest, NoServerListeningIsRemoteServerNotFound) {
  const int port = Ports::Testing::refusedPort();
  // 0 means that no refusing port was found, and the test would prove nothing.
  ASSERT_NE(port, 0);
  RemoteTimings timings;
  timings.serverPort = port;
  // Registered again before the handle is opened, so that this port replaces the one from SetUp().
  registerRemoteDetectors(timings);
  setting(LIBPLIX_SETTING_REMOTE_SERVER_CONNECTION_TIMEOUT, L"1000");
  EXPECT_EQ(code(libplix_open(handle)), LIBPLIX_ERROR_NO_CONNECTION);
  // The text comes from RPCDetector::open(). Silence after a successful connection has the same
  // code but the text "Нет связи", as the CONNECT table shows.
  EXPECT_EQ(description(), L"Удалённый сервер не найден");
}

// One row of the RESPONSE table: a raw body, and the code, text and outputs that the caller must
// see after it.
struct ResponseCase {
  const char* name;
  std::string body;
  int code;
  std::wstring description;
  int outputsKept;  // LIBPLIX_PARAM_SERIAL_NUMBER present
};

class RpcResponseTest : public RpcDeviceTest, public ::testing::WithParamInterface<ResponseCase> {};

TEST_P(RpcResponseTest, ResponseBodies) {
  // Opened before the handler is set, so the start-up REQUESTs still get good answers and only the
  // beep meets the body under test.
  openOk();
  const ResponseCase& c = GetParam();
  server.setHandler([&](int client, const RawPacket& packet) {
    if (packet.fields.type != PacketRequest) return Action::Default;
    FakeRpcServer::answer(client, PacketResponse, packet.fields.id, c.body);
    return Action::Handled;
  });
  EXPECT_EQ(code(libplix_beep(handle)), c.code) << c.name;
  EXPECT_EQ(description(), c.description) << c.name;
  wchar_t serial[64] = {};
  libplix_get_param_str(handle, LIBPLIX_PARAM_SERIAL_NUMBER, serial, 64);
  // 77 is the value in kTwoOutputs; an empty string shows that no such output came through.
  EXPECT_EQ(std::wstring(serial), c.outputsKept ? L"77" : L"") << c.name;
}

// 65559 is the serial number, a string, which the test reads back; the second entry is an integer
// output beside it.
const char* const kTwoOutputs = R"([{"t":3,"s":0,"n":65559,"v":"77"},{"t":0,"s":0,"n":65544,"v":57}])";

// An error code does not discard the outputs: the rows with code 3, with -5 and without "e" still
// deliver 77. The last two both turn into the unknown error. Nothing is delivered when the body is
// not BSON, and the unknown subtype fails the operation even though the server reported success.
INSTANTIATE_TEST_SUITE_P(
    Table, RpcResponseTest,
    ::testing::Values(
        ResponseCase{"success", FakeRpcServer::responseBody(0, "", kTwoOutputs), 0, L"Ошибок нет", 1},
        ResponseCase{"failure keeps outputs", FakeRpcServer::responseBody(3, "Three", kTwoOutputs), 3, L"Three", 1},
        ResponseCase{"negative code", FakeRpcServer::responseBody(-5, "", kTwoOutputs), LIBPLIX_ERROR_UNKNOWN,
                     L"Неизвестная ошибка", 1},
        ResponseCase{"no e", FakeRpcServer::bsonOfJson(std::string("{\"p\":") + kTwoOutputs + "}"),
                     LIBPLIX_ERROR_UNKNOWN, L"Неизвестная ошибка", 1},
        ResponseCase{"three bytes", "abc", LIBPLIX_ERROR_INCORRECT_DATA, L"Не удалось разобрать сообщение от сервера",
                     0},
        ResponseCase{"unknown byte-array subtype",
                     FakeRpcServer::responseBody(
                         0, "", R"([{"t":4,"s":9,"n":65600,"v":{"$binary":{"base64":"AQI=","subType":"00"}}}])"),
                     LIBPLIX_ERROR_NOT_SUPPORTED, L"Неподдерживаемый тип параметра в ответе", 0}),
    [](const auto& info) {
      std::string name = info.param.name;
      for (char& ch : name)
        if (ch == ' ' || ch == '-') ch = '_';
      return name;
    });

// Two rounds on one handle: a wrong sign with a good length, then the right sign with a huge
// length.
TEST_F(RpcDeviceTest, ForeignOrOversizedHeadersAreRefusedBeforeAllocating) {
  for (const bool foreignSign : {true, false}) {
    SCOPED_TRACE(foreignSign);
    ASSERT_EQ(libplix_open(handle), 0);
    server.setHandler([&](int client, const RawPacket& packet) {
      if (packet.fields.type != PacketRequest) return Action::Default;
      std::string header = FakeRpcServer::packet(PacketResponse, packet.fields.id, "", FakeRpcServer::kDeviceId,
                                                 foreignSign ? 0x12345678u : kPacketSign);
      // The length is at offset 27, after sign, device id, id and type. The bytes are
      // little-endian 0x7FFFFFFF, or 2147483647. No body follows, so the client has to refuse on
      // the header alone and not wait for the rest.
      if (!foreignSign) header.replace(27, 4, std::string("\xFF\xFF\xFF\x7F", 4));  // 2 GiB
      Testing::writeAll(client, header);
      return Action::Handled;
    });
    EXPECT_EQ(code(libplix_beep(handle)), LIBPLIX_ERROR_RCP_SERVER_EXCHANGE);
    // The handler refers to foreignSign, which ends with this round, and the next open needs the
    // default answers.
    server.setHandler(nullptr);
  }
}

TEST_F(RpcDeviceTest, DownloadWritesTheFileAndAnUnwritableOneIs155) {
  openOk();
  // 4 bytes and the 8 of " picture" make 12; the explicit length keeps the zero byte from ending
  // the string.
  const std::string content("\x01\x02\x00\xFF picture", 12);
  server.setHandler([&](int client, const RawPacket& packet) {
    if (packet.fields.type != PacketRequest) return Action::Default;
    bson_t body = BSON_INITIALIZER;
    bson_append_binary(&body, "f", 1, BSON_SUBTYPE_BINARY, reinterpret_cast<const uint8_t*>(content.data()),
                       static_cast<uint32_t>(content.size()));
    // "e" with code 0 follows the content, so the operation counts as successful and the file is
    // written.
    bson_t error;
    BSON_APPEND_DOCUMENT_BEGIN(&body, "e", &error);
    BSON_APPEND_INT32(&error, "c", 0);
    bson_append_document_end(&body, &error);
    FakeRpcServer::answer(client, PacketResponse, packet.fields.id,
                          std::string(reinterpret_cast<const char*>(bson_get_data(&body)), body.len));
    bson_destroy(&body);
    return Action::Handled;
  });
  const std::string path = ::testing::TempDir() + "remote_download.bin";
  // A file left by an earlier run could otherwise pass for the result.
  std::remove(path.c_str());
  libplix_set_param_str(handle, LIBPLIX_PARAM_FILENAME, std::wstring(path.begin(), path.end()).c_str());
  ASSERT_EQ(libplix_download_picture(handle), 0);
  std::ifstream file(path, std::ios::binary);
  const std::string written((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  EXPECT_EQ(written, content);
  const RawPacket request = server.packetsOfType(PacketRequest).back();
  EXPECT_NE(request.body.find(std::string("\x08w\x00\x01", 4)), std::string::npos);  // "w": true
  // The literal is split because "\x05f" would be read as one hex escape. Type 5 is BSON binary,
  // and a download must not send any file content.
  EXPECT_EQ(request.body.find(std::string("\x05"
                                          "f\x00",
                                          3)),
            std::string::npos);  // no "f"

  // The server still answers with success and content, so the error can come only from writing on
  // this side.
  libplix_set_param_str(handle, LIBPLIX_PARAM_FILENAME, L"/nonexistent-folder/picture.bin");
  EXPECT_EQ(code(libplix_download_picture(handle)), LIBPLIX_ERROR_FILE_NOT_FOUND);
}

TEST_F(RpcDeviceTest, UploadSendsTheFileContent) {
  openOk();
  const std::string path = ::testing::TempDir() + "remote_upload.bin";
  std::string content(5000, '\0');
  // Multiplying by 7 runs through all 256 byte values before it repeats, zeros and line ends
  // included, so any text handling on the way would show.
  for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 7);
  // The temporary stream is destroyed at the end of this statement, so the file is complete and
  // closed before the upload reads it.
  std::ofstream(path, std::ios::binary) << content;
  libplix_set_param_str(handle, LIBPLIX_PARAM_FILENAME, std::wstring(path.begin(), path.end()).c_str());
  ASSERT_EQ(libplix_upload_picture_from_file(handle), 0);
  const std::string body = server.packetsOfType(PacketRequest).back().body;
  // 5000 is 0x1388, stored as 88 13 00 00, followed by binary subtype 0 and then the content. The
  // literal is split for the same reason as in the download test.
  EXPECT_NE(body.find(std::string("\x05"
                                  "f\x00\x88\x13\x00\x00\x00",
                                  8) +
                      content),
            std::string::npos);
}

TEST_F(RpcDeviceTest, ServerInfoOnANeverOpenedHandleUsesATemporaryConnection) {
  ASSERT_EQ(libplix_get_remote_server_info(handle), 0);
  wchar_t text[64] = {};
  libplix_get_param_str(handle, LIBPLIX_PARAM_RPC_SERVER_OS, text, 64);
  EXPECT_EQ(std::wstring(text), L"Linux");
  libplix_get_param_str(handle, LIBPLIX_PARAM_RPC_DRIVER_VERSION, text, 64);
  EXPECT_EQ(std::wstring(text), L"10.10.8.0");
  // No CONNECT may be sent, so asking for the server's details does not claim the device there;
  // the single packet is the query itself.
  EXPECT_TRUE(server.packetsOfType(PacketConnect).empty());
  ASSERT_EQ(server.packets().size(), 1u);
  EXPECT_EQ(server.packets()[0].fields.type, PacketGetServerInfo);
}

TEST_F(RpcDeviceTest, UnreadableMappingIs603WithItsLogLine) {
  server.setHandler([](int client, const RawPacket& packet) {
    if (packet.fields.type != PacketGetMapping) return Action::Default;
    // Valid BSON without the mapping member, so the failure is about content and not about
    // parsing.
    FakeRpcServer::answer(client, PacketMapping, packet.fields.id, FakeRpcServer::bsonOfJson("{\"x\":1}"));
    return Action::Handled;
  });
  libplix_set_param_str(handle, LIBPLIX_PARAM_MAPPING_KEY, L"Other");
  EXPECT_EQ(code(libplix_util_mapping(handle)), LIBPLIX_ERROR_RCP_SERVER_EXCHANGE);
  EXPECT_TRUE(logged(L"Не найдено необходимое поле"));
  // The handle is still not opened and the handler is unchanged, yet this key must end in code 1,
  // not 603.
  libplix_set_param_str(handle, LIBPLIX_PARAM_MAPPING_KEY, L"GuiParametersMapping");
  EXPECT_EQ(code(libplix_util_mapping(handle)), 1);  // no connection to ask the register's server
}

TEST_F(RpcDeviceTest, SecretsStayOutOfTheLogButGoOnTheWire) {
  openOk();
  libplix_set_param_int(handle, LIBPLIX_PARAM_SETTING_ID, 270);
  libplix_set_param_str(handle, LIBPLIX_PARAM_SETTING_VALUE, L"TopSecret-270");
  ASSERT_EQ(libplix_write_device_setting(handle), 0);
  // A password sent along with an unrelated operation must stay out of the log as well.
  libplix_set_param_str(handle, LIBPLIX_PARAM_USER_PASSWORD, L"Password-65573");
  ASSERT_EQ(libplix_beep(handle), 0);
  EXPECT_FALSE(logged(L"TopSecret-270"));
  EXPECT_FALSE(logged(L"Password-65573"));
  const auto requests = server.packetsOfType(PacketRequest);
  // Indexes 0 and 1 are the start-up REQUESTs; 2 is the setting and 3 the beep.
  EXPECT_NE(requests[2].body.find("TopSecret-270"), std::string::npos);
  EXPECT_NE(requests[3].body.find("Password-65573"), std::string::npos);
}

}  // namespace
}  // namespace Plix10::FiscalPrinter::Remote
