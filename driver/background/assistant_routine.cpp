#include "driver/background/assistant_routine.h"

#include <chrono>
#include <cstdlib>

#include "driver/frame/fiscal_printer_detector.h"
#include "driver/frame/fiscal_printer_handle.h"
#include "driver/frame/log_categories.h"
#include "driver/logging/logger.h"
#include "driver/platform/host_platform.h"
#include "driver/ports/port_factory.h"
#include "driver/utils/encodings.h"
#include "driver/utils/exception.h"
#include "driver/utils/time_utils.h"

namespace Plix10::FiscalPrinter::Assistant {

namespace {

constexpr const char* kRoutineLogTag = LogCategories::Assistant;
constexpr int kNoConnection = 2;  // LIBPLIX_ERROR_NO_CONNECTION

std::atomic<int> stepSeam{0};
std::atomic<int> portSeam{0};

// The program closed the connection or a write to it failed.
struct ConnectionLost {};

bool linkSwitchedOff(bool ownHandle) { return ownHandle || (backgroundSwitches() & 2) != 0; }

void warnUntrustedOnce(int port) {
  static std::atomic<bool> warned{false};
  if (warned.exchange(true)) return;
  Logger::instance().warn(kRoutineLogTag,
                          L"Порт %d занят программой другого пользователя: соединение с ней не используется", port);
}

}  // namespace

void AssistantRoutine::setStepForTesting(int milliseconds) { stepSeam = milliseconds; }
void AssistantRoutine::setPortForTesting(int port) { portSeam = port; }

AssistantRoutine::AssistantRoutine(FiscalPrinterHandle& handle, bool ownHandle)
    : handle_(handle),
      ownHandle_(ownHandle),
      thread_(Utils::Threading::Thread::create(this, "ASST")),
      requests_(handle, lastPing_) {
  if (linkSwitchedOff(ownHandle_)) return;
  port_.reset(Ports::portFactory().createTcpPort(false, kRoutineLogTag));
  port_->setHost(kHost);
  const int seamPort = portSeam.load();
  portNumber_ = seamPort > 0 ? seamPort : kPort;
  port_->setPort(portNumber_);
  port_->setLog(false);
  port_->setAutoReconnect(true);
  port_->setWaitTimeouts(kReadTimeoutMs, kReadIntervalMs, 0);
  port_->setConnectionTimeout(kConnectionTimeoutMs);
  start();
}

AssistantRoutine::~AssistantRoutine() {
  if (!started_) return;
  cancel();
  Logger::instance().info(kRoutineLogTag, L"Завершение работы потока с ассистентом");
}

void AssistantRoutine::start() {
  Logger::instance().info(kRoutineLogTag, L"Начало работы потока с ассистентом");
  const int pause = stepSeam.load();
  stepMs_ = pause > 0 ? pause : kStepMs;
  started_ = thread_->start(0, -1) == 0;  // the pause is the routine's own
}

void AssistantRoutine::cancel() {
  if (!started_ || cancelled_.exchange(true)) return;
  thread_->requestStop();
  {
    std::lock_guard lock(pauseMutex_);
    stopping_ = true;
  }
  pauseEnded_.notify_all();
  // A blocked connect or read ends at once; the port is closed only once the
  // thread is gone, so that no descriptor is taken from under its waits.
  if (port_) port_->wakeForClose();
  thread_->stop();
  if (port_) port_->close();
  // The step that would have seen the stop request gives the lock back.
  try {
    handle_.unlockDriver();
  } catch (const std::exception& e) {
    Logger::instance().error(kRoutineLogTag, L"Необрабатываемое исключение (%ls)",
                             Utils::Encodings::utf8_to_wstr(e.what()).c_str());
  }
}

void AssistantRoutine::releaseLock() { handle_.unlockDriver(); }

void AssistantRoutine::waitForNextStep() {
  std::unique_lock lock(pauseMutex_);
  pauseEnded_.wait_for(lock, std::chrono::milliseconds(stepMs_), [this] { return stopping_; });
}

void AssistantRoutine::closePort(bool logClosing) {
  if (!port_->isOpened()) return;
  port_->close();
  if (logClosing)
    Logger::instance().info(kRoutineLogTag, L"<=x=> Закрываем соединение с сервером %ls:%d", kHost, portNumber_);
}

void AssistantRoutine::thread_routine() {
  Logger& log = Logger::instance();
  if (thread_->isStopRequested()) {
    log.info(kRoutineLogTag, L"<=x=> Штатное завершение соединения с сервером %ls:%d", kHost, portNumber_);
    releaseLock();
    return;
  }
  // The port is closed before the lock is released: should the release fail
  // (its reopening of the register), the thread logs it and the next step
  // connects afresh.
  struct PauseAfterStep {
    AssistantRoutine& routine;
    ~PauseAfterStep() { routine.waitForNextStep(); }
  } pause{*this};
  try {
    step();
  } catch (const ConnectionLost&) {
    if (thread_->isStopRequested()) return;
    log.error(kRoutineLogTag, L"<=x=> Потеря соединения с сервером... Пытаемся восстановить связь ...");
    closePort(false);
    releaseLock();
  } catch (const Utils::Exception& e) {
    if (thread_->isStopRequested()) return;
    if (e.code() != kNoConnection) {
      log.error(kRoutineLogTag, L"Исключение (%ls), код ошибки %d", e.description().c_str(), e.code());
    }
    closePort(true);
    releaseLock();
  } catch (const std::exception& e) {
    if (thread_->isStopRequested()) return;
    log.error(kRoutineLogTag, L"Необрабатываемое исключение (%ls)", Utils::Encodings::utf8_to_wstr(e.what()).c_str());
    closePort(true);
    releaseLock();
  }
}

void AssistantRoutine::step() {
  if (!port_->isOpened()) {
    if (thread_->isStopRequested()) return;
    connect();
  }
  if (!port_->isOpened()) throw Utils::Exception(kNoConnection, L"");

  unsigned char buffer[kReadBytes] = {};
  const int count = port_->read(buffer, kReadBytes);
  if (count < 0) throw ConnectionLost{};
  if (count > 0 && framing_.isDataReady(buffer, static_cast<size_t>(count))) {
    const std::string answer = requests_.processRequest(framing_.take());
    if (!answer.empty() &&
        port_->write(reinterpret_cast<const unsigned char*>(answer.data()), static_cast<int>(answer.size())) < 0) {
      throw ConnectionLost{};
    }
  }
  pingWatch();
}

void AssistantRoutine::connect() {
  port_->open();  // error 2 when nothing listens
  if (!peerIsTrusted()) {
    port_->close();
    warnUntrustedOnce(portNumber_);
    throw Utils::Exception(kNoConnection, L"");
  }
  framing_.take();  // nothing of an earlier connection is carried over
  Logger::instance().info(kRoutineLogTag, L"<===> Соединение с сервером %ls:%d успешно установлено", kHost,
                          portNumber_);
}

bool AssistantRoutine::peerIsTrusted() const {
  // The program receives the register passwords and may stop every call of
  // the application: it must run as root or as this process's user.
  std::shared_ptr<Utils::HostPlatform> platform = Utils::hostPlatform();
  const std::optional<unsigned> owner = platform->loopbackServerOwner(portNumber_, port_->localPort());
  return owner && (*owner == 0 || *owner == platform->processUser());
}

void AssistantRoutine::pingWatch() {
  if (!handle_.isLockDriver()) return;
  const int64_t since = static_cast<int32_t>(Utils::TimeUtils::tickCount() - lastPing_.load());
  if (std::llabs(since) < kPingTimeoutMs) return;
  Logger& log = Logger::instance();
  log.info(kRoutineLogTag, L"Истекло время ожидания пинга от ассистента, пытаемся восстановить связь с ККТ");
  try {
    handle_.unlockDriver();  // reopens the register's connection
  } catch (const Utils::Exception&) {
    // The register cannot be reached: the lock stays, now denying calls.
  }
  FiscalPrinterDetector* detector = handle_.detector();
  if (!handle_.isLockDriver() && detector && detector->isOpened()) {
    log.info(kRoutineLogTag, L"Связь с кассой успешно восстановлена ...");
    return;
  }
  handle_.lockDriver(false, false, true);
  log.error(kRoutineLogTag,
            L"Истекло время ожидания пинга от ассистента, ККТ недоступна, драйвер остаётся заблокированным");
}

}  // namespace Plix10::FiscalPrinter::Assistant
