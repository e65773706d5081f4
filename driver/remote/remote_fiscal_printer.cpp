/*
 * Turns device operations into JSON exchanges over one port. The generated methods lead to
 * doCommand, which under the exchange lock builds the request, writes it with a closing NUL, reads
 * up to the next NUL and unpacks the reply into the outputs. A short write reopens the port and
 * writes again, while an empty reply is fetched anew by recoverReply. init has to supply the port
 * before other commands can run, and runs three commands itself to fill the cached values.
 */
#include "driver/remote/remote_fiscal_printer.h"

#include <string_view>

#include "driver/capi/libplix10.h"
#include "driver/logging/logger.h"
#include "driver/params/json_reader.h"
#include "driver/remote/android_messages.h"
#include "driver/remote/owned_properties.h"
#include "driver/remote/secret_settings.h"
#include "driver/utils/encodings.h"
#include "driver/utils/exception.h"
#include "driver/utils/time_utils.h"

namespace Plix10::FiscalPrinter::Remote {
namespace {

using Utils::TimeUtils;

[[noreturn]] void noConnection() { throw Utils::Exception(LIBPLIX_ERROR_NO_CONNECTION, L""); }

bool debugEnabled() { return Logger::instance().isEnabled(FiscalPrinter::TAG, Logger::Debug); }

}  // namespace

RemoteFiscalPrinter::RemoteFiscalPrinter(void* handle, const Settings& settings, const RemoteTimings& timings)
    : RemoteDeviceBase(handle, settings, timings) {}

RemoteFiscalPrinter::~RemoteFiscalPrinter() = default;

// The generated operations: the stub's rows always go to the service; of
// the base device's rows, those the service runs go when their rule says so.
#define PLIX_ANDROID_FORWARD(name, cFunction)                                                                          \
  void RemoteFiscalPrinter::name(const Utils::Properties& in, Utils::Properties& out, const Utils::Properties& user) { \
    doCommand(#cFunction, in, out, user, std::string_view(#name) == "downloadPicture");                                \
  }
// An operation whose rule does not send it runs in the base class; the qualified call bypasses
// virtual dispatch, which would lead straight back here.
#define PLIX_ANDROID_BASE(name, cFunction)                                                                             \
  void RemoteFiscalPrinter::name(const Utils::Properties& in, Utils::Properties& out, const Utils::Properties& user) { \
    if (!androidSends(androidBaseRule(#name), in)) return BaseFiscalPrinter::name(in, out, user);                      \
    doCommand(#cFunction, in, out, user, false);                                                                       \
  }
#define PLIX_DEVICE_OPERATION(name, cFunction, device, frame, stub, document) \
  PLIX_REMOTE_FORWARDS_##stub(PLIX_ANDROID_FORWARD(name, cFunction))          \
      PLIX_REMOTE_BASE_##stub(PLIX_ANDROID_BASE(name, cFunction))
#include "driver/frame/device_operations.inc"
#undef PLIX_DEVICE_OPERATION
#undef PLIX_ANDROID_BASE
#undef PLIX_ANDROID_FORWARD

void RemoteFiscalPrinter::close() {
  if (port_) port_->close();
}

void RemoteFiscalPrinter::init(int, Ports::AbstractPort* port, const KKTParameter*, const unsigned char*) {
  std::lock_guard lock(exchangeLock());
  const int timeout = settings().RemoteTimeout;
  // Values from 1 to 899999 ms are kept; 0, a negative value or 900000 becomes 600000.
  answerTimeout_ = timeout <= 0 || timeout > 899999 ? 600000 : timeout;
  Logger::instance().info(FiscalPrinter::TAG, L"Установлен таймаут для работы с Kavro: %d мс", answerTimeout_);
  // Resetting a unique_ptr to the pointer it already holds would delete the port in use, so a
  // repeated init with the same port skips it.
  if (port != port_.get()) port_.reset(port);
  port_->watchSensitiveExchanges(&rawDumpsOff_);
  port_->setWaitTimeouts(answerTimeout_, 100, 0);

  OwnedProperties in, out, user;
  doCommand("libplix_read_model_flags", in, out, user, false);
  cacheModelFlags(out);
  for (int dataType : {LIBPLIX_DT_SERIAL_NUMBER, LIBPLIX_DT_MODEL_INFO}) {
    // Both lists are reused; without this the second query would carry both data types.
    in.reset();
    out.reset();
    in.append(std::make_unique<Utils::IntegerProperty>(LIBPLIX_PARAM_DATA_TYPE, dataType));
    doCommand("libplix_query_data", in, out, user, false);
    cacheIdentity(out);
  }
}

void RemoteFiscalPrinter::doCommand(const std::string& method, const Utils::Properties& in, Utils::Properties& out,
                                    const Utils::Properties&, bool download) {
  // The mutex is recursive because init already holds it when it calls this method.
  std::lock_guard lock(exchangeLock());
  if (!port_) noConnection();
  std::wstring filePath;
  const Json::Value request = androidRequest(method, in, download, filePath);
  // Decided once from the inputs and used for the request's log line and the reply's alike.
  const bool hideSettingValue = touchesSecretSetting(in) || taskNamesSecretSetting(in);
  if (debugEnabled())
    Logger::instance().debug(FiscalPrinter::TAG, L"> %ls", androidLogText(request, hideSettingValue).c_str());
  std::string bytes = androidText(request);
  bytes.push_back('\0');
  writeRequest(bytes);

  std::string reply = readReply();
  if (reply.empty()) reply = recoverReply();
  // The reply is not empty here, since recoverReply throws rather than return nothing. One cut
  // short has no NUL and is passed on as it came.
  if (reply.back() == '\0') reply.pop_back();
  if (debugEnabled()) {
    Json::Value parsed;
    const std::wstring text = Utils::JsonUtils::parseJson(reply, parsed)
                                  ? androidLogText(parsed, hideSettingValue)
                                  : maskedBodyText(Utils::Encodings::utf8_to_wstr(reply), hideSettingValue);
    Logger::instance().debug(FiscalPrinter::TAG, L"< %ls", text.c_str());
  }
  readAndroidReply(reply, out, download, filePath);
}

void RemoteFiscalPrinter::writeRequest(const std::string& bytes) {
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  const int size = static_cast<int>(bytes.size());
  // After a short write the whole buffer is sent again from its start on a new connection, not
  // just the rest; a second short write ends in the no-connection error.
  if (port_->write(data, size) == size) return;
  port_->close();
  port_->open();
  if (port_->write(data, size) != size) noConnection();
}

std::string RemoteFiscalPrinter::readReply() {
  std::string reply;
  unsigned char byte = 0;
  // Reading byte by byte stops exactly at the NUL and takes nothing that follows it. A read that
  // yields no byte ends the loop with whatever has been collected.
  while (port_->read(&byte, 1) == 1) {
    reply.push_back(static_cast<char>(byte));
    if (byte == 0) break;
    // A peer that never ends its reply must not take all our memory.
    if (reply.size() >= timings().androidReplyLimit) {
      // Closing drops the rest of the oversized reply, so it cannot be taken for the answer to the
      // next command.
      port_->close();
      noConnection();
    }
  }
  return reply;
}

std::string RemoteFiscalPrinter::recoverReply() {
  const uint32_t start = TimeUtils::tickCount();
  // A failed reopen is logged and tried again until the answer timeout has run out. With 600000 ms
  // and a pause of 5000 ms that is about 120 tries at most.
  while (TimeUtils::wait(start, static_cast<uint32_t>(answerTimeout_))) {
    try {
      port_->close();
      TimeUtils::msleep(timings().androidReconnectPause);
      port_->open();
      break;
    } catch (const Utils::Exception& e) {
      Logger::instance().warn(FiscalPrinter::TAG, L"Потеря связи с Андроид-сервисом: [%d] %ls", e.code(),
                              e.description().c_str());
    }
  }
  // The loop also ends when time runs out, so the port may still be closed here.
  if (!port_->isOpened()) noConnection();
  static const char kGetLastResult[] = "getLastResult";  // sent with its NUL
  port_->write(reinterpret_cast<const unsigned char*>(kGetLastResult), sizeof(kGetLastResult));
  std::string reply = readReply();
  // The stored result is asked for once; a second silence is final.
  if (reply.empty()) noConnection();
  return reply;
}

}  // namespace Plix10::FiscalPrinter::Remote
