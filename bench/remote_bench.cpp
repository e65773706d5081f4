// The remote devices' costs. Over loopback: a REQUEST/RESPONSE round trip of
// a 10-parameter operation to an in-process server that answers at once
// (median and 99th percentile in microseconds), beside a raw ping-pong of
// the same byte counts between two plain sockets in the same run. Without
// the wire: the BSON body's encode and decode, the Android request's encode
// and its reply's parse. The default log configuration holds.
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>
#include <bson/bson.h>

#include "bench/bench_support.h"
#include "driver/capi/libplix10.h"
#include "driver/params/array_property.h"
#include "driver/ports/tcp_port.h"
#include "driver/remote/android_messages.h"
#include "driver/remote/owned_properties.h"
#include "driver/remote/rpc_bodies.h"
#include "driver/remote/rpc_fiscal_printer.h"
#include "driver/remote/rpc_log_text.h"

namespace {

using namespace Plix10::FiscalPrinter::Remote;
using Plix10::Utils::CmdBuf;

// A full batch gives 2000 samples, so about 20 of them lie above the 99th percentile. The raw
// ping-pong runs the same number of rounds, which keeps the two sets of percentiles comparable.
constexpr int kRoundTrips = 2000;

// Appends ten parameters of mixed kinds: integers, texts, doubles, a bool, a date and a byte
// array. It clears nothing, so callers pass an empty list. The same ten serve as the inputs of a
// request and, in tenOutputsResponse, as the outputs of a reply.
void tenInputs(Plix10::Utils::Properties& in) {
  in.append(std::make_unique<Plix10::Utils::IntegerProperty>(LIBPLIX_PARAM_RECEIPT_TYPE, 1));
  in.append(std::make_unique<Plix10::Utils::StringProperty>(LIBPLIX_PARAM_COMMODITY_NAME, L"Молоко 3.2%, 1 л"));
  in.append(std::make_unique<Plix10::Utils::DoubleProperty>(LIBPLIX_PARAM_PRICE, 89.90));
  in.append(std::make_unique<Plix10::Utils::DoubleProperty>(LIBPLIX_PARAM_QUANTITY, 2));
  in.append(std::make_unique<Plix10::Utils::IntegerProperty>(LIBPLIX_PARAM_TAX_TYPE, 7));
  in.append(std::make_unique<Plix10::Utils::BoolProperty>(LIBPLIX_PARAM_RECEIPT_ELECTRONICALLY, false));
  in.append(std::make_unique<Plix10::Utils::StringProperty>(1008, L"buyer@example.org"));
  in.append(std::make_unique<Plix10::Utils::DateTimeProperty>(LIBPLIX_PARAM_DATE_TIME, 1700000000));
  const uint8_t bytes[] = {1, 2, 3, 4, 5, 6, 7, 8};
  in.append(std::make_unique<Plix10::Utils::ArrayProperty>(LIBPLIX_PARAM_MARKING_CODE, CmdBuf(bytes, 8)));
  in.append(std::make_unique<Plix10::Utils::IntegerProperty>(LIBPLIX_PARAM_DEPARTMENT, 1));
}

// Gets a reply body by encoding the ten parameters as if they were a request's and then adding the
// error member "e" with code 0 and an empty description. This way the benchmark needs no response
// encoder of its own.
CmdBuf tenOutputsResponse() {
  OwnedProperties outputs;
  tenInputs(outputs);
  OwnedProperties none;
  CmdBuf request = requestData("x", outputs, none, false);  // "m", "w", "p"
  // A RESPONSE reads "p" and "e"; the extra members are ignored.
  bson_t document;
  // The static document is only a read-only view of the request's bytes, so request must outlive
  // it. The copy made next owns its storage and can grow, which the appends below need.
  bson_init_static(&document, request.constData(), request.size());
  bson_t answer;
  bson_copy_to(&document, &answer);
  bson_t error;
  // While the child document is open, only the child may be appended to; the matching end call
  // writes its length and hands the parent back.
  BSON_APPEND_DOCUMENT_BEGIN(&answer, "e", &error);
  BSON_APPEND_INT32(&error, "c", 0);
  BSON_APPEND_UTF8(&error, "d", "");
  bson_append_document_end(&answer, &error);
  // The data pointer leads into storage that answer owns, so the bytes are taken before
  // bson_destroy releases it.
  CmdBuf bytes(bson_get_data(&answer), answer.len);
  bson_destroy(&answer);
  return bytes;
}

// The header's length field counts the body alone. An empty body therefore gives a bare header
// with length 0, which is how CONNECT is answered.
std::string packetBytes(int type, uint16_t id, const CmdBuf& body) {
  PacketHeader header;
  header.id = id;
  header.type = static_cast<uint8_t>(type);
  header.len = body.size();
  const auto bytes = header.encode();
  return std::string(bytes.begin(), bytes.end()) + std::string(body.begin(), body.end());
}

// Answers CONNECT at once and every REQUEST with the ten outputs.
class InstantServer {
 public:
  // The reply body is encoded once here, so the server spends no encoding time on it during a
  // timed round trip. The socket is bound with port 0, the kernel picks a free one and getsockname
  // reads it back. The thread starts last, because serve needs the listening socket.
  InstantServer() : response_(tenOutputsResponse()) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    ::listen(listener_, 1);
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  // Shutting the listener down wakes a thread still blocked in accept. It does not touch an
  // accepted connection, so with a client present the join lasts until that client's side ends the
  // connection.
  ~InstantServer() {
    ::shutdown(listener_, SHUT_RDWR);
    thread_.join();
    ::close(listener_);
  }
  int port() const { return port_; }
  // Header and body together, the byte count the raw ping-pong must send back.
  size_t responseSize() const { return kHeaderSize + response_.size(); }

 private:
  // Serves a single client. Each pass reads one header, then exactly the body length it announces,
  // so that the next read starts at a packet boundary. The request's body is dropped, and the
  // answer repeats the request's id.
  void serve() {
    const int client = ::accept(listener_, nullptr, nullptr);
    if (client < 0) return;
    const int on = 1;
    // Without this, Nagle's algorithm could hold a small answer back and its wait would show up in
    // the round trip.
    setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
    std::vector<uint8_t> header(kHeaderSize);
    std::vector<uint8_t> body;
    for (;;) {
      if (!read(client, header.data(), kHeaderSize)) break;
      const PacketHeader fields = PacketHeader::decode(header.data());
      body.resize(fields.len);
      if (fields.len && !read(client, body.data(), fields.len)) break;
      // Any type other than CONNECT gets the ten outputs.
      const int answer = fields.type == PacketConnect ? PacketConnectOk : PacketResponse;
      const std::string bytes = packetBytes(answer, fields.id, answer == PacketResponse ? response_ : CmdBuf());
      BenchSupport::sendAll(client, BenchSupport::Bytes(bytes.begin(), bytes.end()));
    }
    ::close(client);
  }
  // Returns true only when all the bytes have arrived, since recv may deliver fewer than asked.
  // For 300 bytes arriving as 200 and 100, done goes to 200, then 300. End of stream or an error
  // gives false, which ends serve's loop.
  static bool read(int socket, uint8_t* data, size_t size) {
    size_t done = 0;
    while (done < size) {
      const ssize_t n = ::recv(socket, data + done, size - done, 0);
      if (n <= 0) return false;
      done += static_cast<size_t>(n);
    }
    return true;
  }

  CmdBuf response_;
  int listener_ = -1;
  int port_ = 0;
  std::thread thread_;
};

void BM_RemoteRoundTripTenParameters(benchmark::State& state) {
  BenchSupport::useDefaultLog();
  InstantServer server;
  RemoteTimings timings;
  timings.serverPort = server.port();
  Plix10::FiscalPrinter::Settings settings;
  settings.RemoteServerAddr = L"127.0.0.1";
  RPCFiscalPrinter device(nullptr, settings, timings);
  std::unique_ptr<Plix10::Ports::TcpPort> port(Plix10::Ports::TcpPort::create(false, Plix10::Ports::TcpPort::TAG));
  port->setHost(L"127.0.0.1");
  port->setPort(server.port());
  // Opening the port here keeps the TCP connect out of the timed loop. The release below empties
  // the unique_ptr, so it will not delete a port the device is using.
  port->open();
  device.init(0, port.release(), nullptr, nullptr);

  OwnedProperties in;
  OwnedProperties none;
  tenInputs(in);
  // The request is encoded once more only to learn its size for the raw exchange.
  const size_t requestSize = kHeaderSize + requestData("libplix_registration", in, none, false).size();
  std::vector<double> micros;
  for (auto _ : state) {
    micros.clear();
    for (int i = 0; i < kRoundTrips; ++i) {
      // A fresh output list for each round trip, built before the clock starts and destroyed after
      // the sample is taken, so neither is counted.
      OwnedProperties out;
      const auto start = std::chrono::steady_clock::now();
      device.doCommand("libplix_registration", in, out, none, false);
      // The clock is read while the argument is evaluated, before push_back stores anything, so
      // growth of the vector stays out of the sample.
      micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
  }
  BenchSupport::putPercentiles(state, micros);
  // Only the sizes matter here; the filler letters carry no meaning.
  BenchSupport::Exchange exchange{BenchSupport::Bytes(requestSize, 'r'),
                                  BenchSupport::Bytes(server.responseSize(), 'a')};
  std::vector<double> raw = BenchSupport::rawPingPong(exchange, kRoundTrips);
  // With no raw samples, the raw counters are left out and the device's own percentiles still
  // stand.
  if (!raw.empty()) BenchSupport::putPercentiles(state, raw, "raw_");
}
// One iteration already holds the whole batch, so the framework's own time covers all the round
// trips: 100 ms there means 50 microseconds each.
BENCHMARK(BM_RemoteRoundTripTenParameters)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_BsonBodyEncode(benchmark::State& state) {
  OwnedProperties in;
  OwnedProperties none;
  tenInputs(in);
  for (auto _ : state) benchmark::DoNotOptimize(requestData("libplix_registration", in, none, false));
}
BENCHMARK(BM_BsonBodyEncode);

void BM_BsonBodyDecode(benchmark::State& state) {
  const CmdBuf response = tenOutputsResponse();
  for (auto _ : state) {
    // The list is created and destroyed inside the loop, so the figure includes building and
    // freeing the ten outputs.
    OwnedProperties out;
    readResponse(response, out, false, nullptr);
    benchmark::DoNotOptimize(out.size());
  }
}
BENCHMARK(BM_BsonBodyDecode);

void BM_AndroidRequestEncode(benchmark::State& state) {
  OwnedProperties in;
  tenInputs(in);
  std::wstring path;
  // Times two steps together, building the request and turning it into text.
  for (auto _ : state) benchmark::DoNotOptimize(androidText(androidRequest("libplix_registration", in, false, path)));
}
BENCHMARK(BM_AndroidRequestEncode);

void BM_AndroidReplyParse(benchmark::State& state) {
  // Ten parameters again, with each type number from 0 to 5 present. The adjacent literals join
  // with nothing between them, so the commas between entries must stand inside the pieces.
  const std::string reply =
      R"({"result":{"error":0},"data":{"params":[{"id":65559,"type":3,"value":"00106700000001"},)"
      R"({"id":65544,"type":0,"value":57},{"id":65600,"type":4,"value":[1,2,3,4,5,6,7,8],"subType":"fnArray"},)"
      R"({"id":65601,"type":5,"value":1700000000},{"id":65602,"type":1,"value":89.9},)"
      R"({"id":65603,"type":2,"value":true},{"id":65604,"type":3,"value":"Молоко 3.2%, 1 л"},)"
      R"({"id":65605,"type":0,"value":1},{"id":65606,"type":0,"value":2},{"id":65607,"type":3,"value":"x"}]}})";
  for (auto _ : state) {
    OwnedProperties out;
    readAndroidReply(reply, out, false, L"");
    benchmark::DoNotOptimize(out.size());
  }
}
BENCHMARK(BM_AndroidReplyParse);

}  // namespace

namespace {

// What the default log configuration adds to each round trip: the texts of
// the REQUEST and RESPONSE bodies for their info lines.
void BM_BodyLogTexts(benchmark::State& state) {
  OwnedProperties in;
  OwnedProperties none;
  tenInputs(in);
  // Both bodies are encoded ahead of the loop, so one iteration is just the two log texts of a
  // single round trip.
  const CmdBuf request = requestData("libplix_registration", in, none, false);
  const CmdBuf response = tenOutputsResponse();
  for (auto _ : state) {
    benchmark::DoNotOptimize(bodyLogText(request, false));
    benchmark::DoNotOptimize(bodyLogText(response, false));
  }
}
BENCHMARK(BM_BodyLogTexts);

}  // namespace
