#include "driver/protocol5/marking/driver_marking_impl.h"

#include <chrono>
#include <ctime>
#include <thread>

#include "driver/capi/libplix10.h"
#include "driver/frame/error_texts.h"
#include "driver/logging/logger.h"
#include "driver/ports/icmp_port.h"
#include "driver/protocol5/link/quen50_fiscal_printer.h"
#include "driver/protocol5/marking/marking_server_exchange.h"
#include "driver/utils/exception.h"

namespace Plix10::FiscalPrinter::Quen {

namespace {

constexpr const char* kCategory = "FiscalPrinter";
constexpr uint8_t kFnCheckCode = 0xB1;
constexpr uint8_t kFnAccept = 0xB2;
constexpr uint8_t kFnClearResult = 0xB3;
constexpr uint8_t kFnFormRequest = 0xB5;
constexpr int kCheckTimeoutMs = 1000;
constexpr int kStorageTimeoutMs = 5000;
constexpr int kPauseSliceMs = 10;
constexpr int kPingTimeoutMs = 1000;
constexpr int kPingSize = 32;

// A driver error's own text, or its code's default one.
std::wstring textOf(int code, const std::wstring& description) {
  return description.empty() ? defaultErrorText(code) : description;
}

[[noreturn]] void invalidState(const std::wstring& text) { throw Utils::Exception(LIBPLIX_ERROR_INVALID_STATE, text); }

// Why the storage did not check the code offline.
const wchar_t* notCheckedReason(uint8_t reason) {
  switch (reason) {
    case 0:
      return L"КМ не проверялся и проверен одновременно";
    case 2:
      return L"ФН не содержит ключ проверки кода проверки этого КМ";
    case 3:
      return L"Теги 91 и/или 92 не найдены или имеют неверный формат";
    default:
      return nullptr;
  }
}

// The computer's date and time as the storage takes it: year within the
// century, month, day, hour, minute.
Utils::CmdBuf storageDateTimeNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  Utils::CmdBuf out;
  for (int part : {local.tm_year + 1900 - 2000, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min}) {
    out.push_back(static_cast<uint8_t>(part));
  }
  return out;
}

}  // namespace

DriverMarkingImpl::DriverMarkingImpl(Quen50FiscalPrinter& printer, const std::wstring& serverHost, int serverPortNumber,
                                     const std::wstring& fnSerial, const MarkingExchangeSettings& exchange)
    : printer_(printer),
      fnSerial_(fnSerial),
      serverHost_(serverHost),
      serverPortNumber_(serverPortNumber),
      exchange_(exchange),
      workerPort_(makeMarkingServerPort(serverHost, serverPortNumber, exchange)),
      worker_(Utils::Threading::Thread::create(this, "TKM")) {}

DriverMarkingImpl::~DriverMarkingImpl() {
  endValidations();
  worker_->stop();
  future_.reset();
}

void DriverMarkingImpl::openStorageSession() { printer_.queryFiscal('U', '0', {}, -1, ExchangeFlag::kSensitive); }

void DriverMarkingImpl::beginValidation(uint32_t codeType, const Utils::CmdBuf& code, bool waitForResult,
                                        bool skipServer, uint32_t tag91Position, uint32_t tag92Position,
                                        const std::vector<Utils::TLV>& tlvs, uint32_t& validationResult,
                                        uint32_t& offlineValidationError, int timeout, bool notFormRequest) {
  if (state_ != kIdle && state_ != kOffline) invalidState(L"Проверка КМ уже запущена");
  const bool offline = isOfflineMode(printer_);
  if (serverHost_.empty() && !offline) {
    // 424 exists for this, but callers already look for 402 here.
    throw Utils::Exception(LIBPLIX_ERROR_NO_CONNECTION_WITH_SERVER, L"Задан некорректный адрес сервера ИСМ");
  }
  // The storage's code field counts its length in one byte.
  if (code.size() > 0xFF) throw Utils::Exception(LIBPLIX_ERROR_INVALID_MARKING_CODE, L"");

  openStorageSession();
  validationResult = 0;
  offlineValidationError = 4;
  Utils::CmdBuf check;
  check.push_back(static_cast<uint8_t>(codeType));
  check.push_back(static_cast<uint8_t>(code.size()));
  check.append(code);
  check.push_back(static_cast<uint8_t>(tag91Position));
  check.push_back(static_cast<uint8_t>(tag92Position));
  const Utils::CmdBuf checked = printer_.runFNCommand(kFnCheckCode, check, kCheckTimeoutMs);
  if (checked.size() < 2) {
    throw Utils::Exception(LIBPLIX_ERROR_FN_INVALID_FORMAT, L"Несоответствие полученного ответа протоколу ФН");
  }
  validationResult = checked[0];
  offlineValidationError = checked[1];
  if (checked[0] == 0) {
    if (const wchar_t* reason = notCheckedReason(checked[1])) Logger::instance().error(kCategory, L"%ls", reason);
  }
  if (offline) {
    offlineResult_ = checked[0];
    state_ = kOffline;
    return;
  }

  Utils::CmdBuf request;
  if (!notFormRequest) {
    openStorageSession();
    Utils::CmdBuf data = storageDateTimeNow();
    data.append(Utils::TLV::fromTLVs(tlvs));
    request = printer_.runFNCommand(kFnFormRequest, data, kStorageTimeoutMs);
  }
  if (skipServer) {
    state_ = kNotSent;
    return;
  }
  if (!waitForResult) {
    {
      Utils::Threading::ScopedMutex lock(mutex_);
      queue_.push_back(request);
    }
    startWorker();
    state_ = kQueued;
    return;
  }

  future_.reset();
  future_ = std::make_unique<SendFuture>(
      SendFutureParams{&printer_, serverHost_, serverPortNumber_, exchange_, formPacket(fnSerial_, request)});
  future_->start();
  state_ = kSent;
  if (timeout <= 0) return;
  // The request's thread signals its end, so the wait costs no polling.
  if (!future_->waitEnded(std::chrono::milliseconds(timeout))) {
    future_->cancelThread();
    throw Utils::Exception(LIBPLIX_ERROR_MARK_CHECK_TIMEOUT_EXPIRED, L"");
  }
}

void DriverMarkingImpl::getValidationStatus(bool& ready, bool& requestSent, uint32_t& onlineValidationError,
                                            uint32_t& onlineValidationResult, std::vector<Utils::TLV>& answerTlvs) {
  switch (state_) {
    case kIdle:
      invalidState(L"Проверка КМ не была начата");
    case kNotSent:
    case kOffline:
      ready = true;
      onlineValidationError = 0;
      onlineValidationResult = state_ == kOffline ? offlineResult_ : 0;
      answerTlvs.clear();
      statusTaken_ = true;
      return;
    case kQueued:
      ready = true;
      statusTaken_ = true;
      return;
    case kSent:
      break;
    default:
      invalidState(L"Неизвестное состояние (" + std::to_wstring(state_) + L")");
  }
  ready = future_->isEnded();
  if (!ready) return;
  statusTaken_ = true;
  future_->stopThread();
  if (future_->isFailed()) {
    // The storage refusing the server's answer is a result of the check,
    // not a failure of the exchange.
    if (future_->failureCode() == LIBPLIX_ERROR_INVALID_MESSAGE_FROM_OFD) {
      requestSent = false;
      onlineValidationError = 2;
      return;
    }
    Logger::instance().error(kCategory, L"%ls", textOf(future_->failureCode(), future_->failure()).c_str());
    requestSent = false;
    throw Utils::Exception(LIBPLIX_ERROR_OFD_EXCHANGE, L"Ошибка при отправке запроса о КМ в ИСМ");
  }
  const Utils::CmdBuf& result = future_->result();
  onlineValidationError = 0;
  onlineValidationResult = result.empty() ? 0 : result[0];
  answerTlvs = result.empty() ? std::vector<Utils::TLV>() : Utils::TLV::decode(result.mid(1, result.size() - 1));
  requestSent = true;
}

void DriverMarkingImpl::acceptOrDecline(bool accepted, uint32_t* acceptResult) {
  if (state_ == kIdle) invalidState(L"Проверка КМ не была начата");
  if (!statusTaken_) invalidState(L"Неверное состояние процесса проверки КМ");
  openStorageSession();
  const Utils::CmdBuf answer = printer_.runFNCommand(
      kFnAccept, Utils::CmdBuf(std::vector<uint8_t>{accepted ? uint8_t{1} : uint8_t{0}}), kStorageTimeoutMs);
  if (acceptResult) *acceptResult = answer.empty() ? 0 : answer[0];
  future_.reset();
  state_ = kIdle;
  statusTaken_ = false;
}

void DriverMarkingImpl::accept(uint32_t& acceptResult) { acceptOrDecline(true, &acceptResult); }

void DriverMarkingImpl::decline() { acceptOrDecline(false, nullptr); }

void DriverMarkingImpl::cancelValidation() {
  if (future_) future_->cancelThread();
  endValidations();
  if (state_ == kSent || state_ == kNotSent) {
    state_ = kIdle;
    statusTaken_ = false;
  }
}

void DriverMarkingImpl::endValidations() {
  if (!worker_->isStopped()) {
    // The stop request first, so that a pass between two waits gives up
    // before the next one; a pass in a wait is woken.
    worker_->requestStop();
    workerPort_->interruptIdleWait();
    worker_->stop();
    workerPort_->close();
  }
  {
    Utils::Threading::ScopedMutex lock(mutex_);
    queue_.clear();
  }
  if (state_ == kQueued) {
    state_ = kIdle;
    statusTaken_ = false;
  }
}

void DriverMarkingImpl::clearValidationResult() {
  endValidations();
  printer_.runFNCommand(kFnClearResult, {}, kStorageTimeoutMs);
}

bool DriverMarkingImpl::checkValidationsReady() const {
  Utils::Threading::ScopedMutex lock(mutex_);
  return queue_.empty();
}

void DriverMarkingImpl::getMarkingServerStatus(bool& ready, uint32_t& errorCode, uint32_t& responseTime) {
  int replyTime = -1;
  try {
    std::unique_ptr<Ports::IcmpPort> icmp(Ports::IcmpPort::create("FiscalPrinter"));
    icmp->open();
    replyTime = icmp->ping(serverHost_, kPingTimeoutMs, kPingSize);
    icmp->close();
  } catch (const std::exception& e) {
    // A host without ICMP for this process cannot tell; the server counts
    // as unreachable, which is what the caller can act on.
    Logger::instance().error(kCategory, L"%ls", Utils::Encodings::utf8_to_wstr(e.what()).c_str());
  }
  ready = true;
  errorCode = replyTime >= 0 ? 0 : LIBPLIX_ERROR_NO_CONNECTION_WITH_SERVER;
  responseTime = replyTime >= 0 ? static_cast<uint32_t>(replyTime) : 0;
}

void DriverMarkingImpl::startWorker() {
  if (!worker_->isStopped()) return;
  // A fresh port: the stop of an earlier worker may have left a wake-up
  // pending on the old one.
  workerPort_ = makeMarkingServerPort(serverHost_, serverPortNumber_, exchange_);
  worker_->start(kWorkerPauseMs, -1);
}

void DriverMarkingImpl::thread_routine() {
  Utils::CmdBuf request;
  {
    Utils::Threading::ScopedMutex lock(mutex_);
    if (queue_.empty()) return;
    request = queue_.front();
  }
  try {
    if (!workerPort_->isOpened()) workerPort_->open();
    for (;;) {
      if (worker_->isStopRequested()) break;
      sendMarkingPacket(*workerPort_, formPacket(fnSerial_, request));
      // The body is read and dropped: left unread, it would be taken for
      // the header of the next answer on this connection.
      readMarkingBody(*workerPort_, readMarkingHeader(*workerPort_));
      Utils::Threading::ScopedMutex lock(mutex_);
      if (!queue_.empty()) queue_.pop_front();
      if (queue_.empty()) return;
      request = queue_.front();
    }
  } catch (const Utils::Exception& e) {
    Logger::instance().error(kCategory, L"%ls", textOf(e.code(), e.description()).c_str());
  } catch (const std::exception& e) {
    Logger::instance().error(kCategory, L"%ls", Utils::Encodings::utf8_to_wstr(e.what()).c_str());
  }
  // What may still arrive on this connection belongs to the failed request;
  // the next pass starts on a fresh one, after the retry delay, so that an
  // unreachable server is neither hammered nor the log flooded.
  workerPort_->close();
  pauseWorker();
}

void DriverMarkingImpl::pauseWorker() const {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(exchange_.retryDelay);
  while (!worker_->isStopRequested() && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(kPauseSliceMs));
  }
}

void DriverMarkingImpl::cancel() { workerPort_->interruptIdleWait(); }

}  // namespace Plix10::FiscalPrinter::Quen
