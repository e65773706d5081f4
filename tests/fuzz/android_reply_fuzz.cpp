// A reply of the Android driver service (the text before its NUL), read as
// the device reads it and shown as its log line shows it: the reader either
// fills the outputs or refuses with a driver error, never anything else.
// The same bytes are then the service's whole stream to a device that
// starts up and runs a query over it: replies are cut at each NUL, a
// missing one is asked for again, and no request is ever written twice.
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "driver/params/json_reader.h"
#include "driver/remote/android_messages.h"
#include "driver/remote/owned_properties.h"
#include "driver/remote/remote_fiscal_printer.h"
#include "driver/utils/exception.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

// The service's side of the connection: it answers from the stream and keeps
// what the device wrote. An exhausted stream is a reply that never came.
class StreamPort : public Plix10::Ports::AbstractPort {
 public:
  StreamPort(const std::string& stream, std::vector<std::string>& written)
      : AbstractPort(LIBPLIX_PORT_TCPIP), stream_(stream), written_(written) {}
  int subtype() const override { return 0; }
  void open() override { opened_ = true; }
  void close() override { opened_ = false; }
  bool isOpened() const override { return opened_; }
  int write(const unsigned char* data, int size) override {
    written_.emplace_back(reinterpret_cast<const char*>(data), static_cast<size_t>(size));
    return size;
  }
  int read(unsigned char* buffer, int size) override {
    if (size <= 0 || at_ >= stream_.size()) return 0;
    buffer[0] = static_cast<unsigned char>(stream_[at_++]);
    return 1;
  }
  void purge(bool) override {}
  bool isWithIntegrityControl() const override { return true; }
  void applyWaitTimeouts() override {}

 private:
  const std::string& stream_;
  std::vector<std::string>& written_;
  size_t at_ = 0;
  bool opened_ = false;
};

void exchange(const std::string& stream) {
  Plix10::FiscalPrinter::Remote::RemoteTimings timings;
  timings.androidReconnectPause = 0;
  timings.androidReplyLimit = 4096;
  std::vector<std::string> written;
  {
    Plix10::FiscalPrinter::Remote::RemoteFiscalPrinter device(nullptr, Plix10::FiscalPrinter::Settings(), timings);
    auto port = std::make_unique<StreamPort>(stream, written);
    port->open();
    try {
      device.init(99999, port.release(), nullptr, nullptr);
      Plix10::FiscalPrinter::Remote::OwnedProperties in, out, user;
      in.append(std::make_unique<Plix10::Utils::IntegerProperty>(LIBPLIX_PARAM_DATA_TYPE, LIBPLIX_DT_STATUS));
      device.doCommand("libplix_query_data", in, out, user, false);
    } catch (const Plix10::Utils::Exception&) {
      // the service's error, a reply that did not read, or a lost connection
    }
  }
  std::set<std::string> requests;
  for (const std::string& request : written) {
    if (request.empty() || request.back() != '\0') Plix10::Fuzz::fail("every request ends with its NUL");
    if (request == std::string("getLastResult", sizeof "getLastResult")) continue;
    if (!requests.insert(request).second) Plix10::Fuzz::fail("no request is written twice");
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Plix10::Fuzz::useScratchHome();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  Plix10::FiscalPrinter::Remote::OwnedProperties out;
  try {
    Plix10::FiscalPrinter::Remote::readAndroidReply(text, out, false, L"");
  } catch (const Plix10::Utils::Exception&) {
    // an unreadable reply or the service's own error
  }
  Json::Value parsed;
  if (Plix10::Utils::JsonUtils::parseJson(text, parsed))
    (void)Plix10::FiscalPrinter::Remote::androidLogText(parsed, true);
  exchange(text);
  return 0;
}
