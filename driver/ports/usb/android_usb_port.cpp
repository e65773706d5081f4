/*
 * Opens, closes and reopens a USB device whose node path and descriptor come from a connector. An
 * open turns the path into bus and address, starts a libusb session, opens the device, picks the
 * interface and endpoints and claims the interface; a failing step logs its reason and throws, and
 * the session is dropped. One lock guards the session, and the methods that hold it call one
 * another, so it must admit the same thread again. The interface number and the device's ids
 * outlive a close and steer the next open.
 */
#include "driver/ports/usb/android_usb_port.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "driver/logging/logger.h"
#include "driver/ports/port_io.h"
#include "driver/ports/port_types.h"
#include "driver/ports/usb/usb_timings.h"
#include "driver/utils/encodings.h"
#include "driver/utils/exception.h"

namespace Plix10::Ports {

const char* const UsbDeviceConnectorClass = "ru/quen/vkd10/plix/ports/UsbDeviceConnector";

namespace {

// Empty parts are dropped, so leading or doubled slashes do no harm: "/dev/bus/usb/001/005" gives
// dev, bus, usb, 001, 005.
std::vector<std::string> pathParts(const std::string& path) {
  std::vector<std::string> parts;
  size_t start = 0;
  // When no slash is left, end is the path's size and start becomes size + 1, which ends the loop.
  while (start <= path.size()) {
    const size_t slash = path.find('/', start);
    const size_t end = slash == std::string::npos ? path.size() : slash;
    if (end > start) parts.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

// A bus number or device address: decimal digits only, nothing a device
// node's name would not have.
bool parseNumber(const std::string& text, int& value) {
  // Six digits at most keep the value at 999999 or below, so the sum cannot overflow an int.
  // Leading zeros are fine: "005" gives 5.
  if (text.empty() || text.size() > 6) return false;
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return true;
}

// The exception carries only the code, because callers have already logged the reason.
[[noreturn]] void fail(int code) { throw Utils::Exception(code, L""); }

}  // namespace

AndroidUsbPort::AndroidUsbPort() : lock_(Utils::Threading::Mutex::create()) {}

// By now the subclass part is gone, so the call runs this class's close and no override.
AndroidUsbPort::~AndroidUsbPort() {
  try {
    close();
  } catch (...) {
    // A destructor lets nothing out.
  }
}

std::wstring AndroidUsbPort::usbError(int code) { return usbErrorText(code); }

UsbDeviceQuery AndroidUsbPort::query() const { return UsbDeviceQuery{vid(), pid(), devicePath()}; }

// Made on first use, so the queries also work before an open; open then replaces it with a new
// one.
UsbDeviceConnector& AndroidUsbPort::connector() {
  if (!connector_) connector_ = makeUsbDeviceConnector();
  return *connector_;
}

std::string AndroidUsbPort::getJavaFilePath() {
  const std::string path = connector().filePath(query());
  Logger& log = Logger::instance();
  if (log.isEnabled(TAG, Logger::Info)) {
    log.info(TAG, L"Путь к дескриптору USB - %ls", Utils::Encodings::to_wchar(path, Utils::Encodings::Utf8).c_str());
  }
  return path;
}

bool AndroidUsbPort::hasPermission() { return connector().hasPermission(query()); }

int AndroidUsbPort::getJavaFD() { return connector().openDescriptor(query()); }

void AndroidUsbPort::closeConnection() {
  Logger::instance().debug(TAG, L"CloseConnection [AndroidUsbPort]");
  connector().closeConnection();
}

void AndroidUsbPort::open() {
  // Under the lock: a reader on another thread never sees the session change.
  Utils::Threading::ScopedMutex guard(lock_);
  // An open connection is given back to the connector first, so that no
  // descriptor of it stays behind.
  if (opened_) {
    // The full close also tells the connector; the other branch only drops a session that may be
    // left over.
    close();
  } else {
    internalClose();
  }
  // The connector of this moment serves the whole connection, up to close.
  connector_ = makeUsbDeviceConnector();
  try {
    openSteps();
  } catch (...) {
    // Drops the half-made session, so no handle or context outlives the failure; opened_ is still
    // false here.
    internalClose();
    throw;
  }
  opened_ = true;
}

void AndroidUsbPort::openSteps() {
  Logger& log = Logger::instance();
  const std::vector<std::string> parts = pathParts(getJavaFilePath());
  int bus = 0;
  int address = 0;
  // The last two parts must be numbers: for dev, bus, usb, 001, 005 the bus is 1 and the address
  // 5.
  if (parts.size() < 2 || !parseNumber(parts[parts.size() - 2], bus) || !parseNumber(parts.back(), address)) {
    log.error(TAG, L"Не удалось найти устройство %04X:%04X", vid(), pid());
    fail(kErrorPortNotAvailable);
  }
  std::string root;
  // Joins what comes before those two numbers, here "/dev/bus/usb", which libusb takes as its
  // root.
  for (size_t i = 0; i + 2 < parts.size(); ++i) root += "/" + parts[i];

  session_ = makeUsbSession();
  const int initResult = session_->init(root);
  if (initResult != 0) {
    log.error(TAG, L"Ошибка инициализации libusb [%ls]", usbError(initResult).c_str());
    fail(kErrorPortNotAvailable);
  }

  const int descriptor = getJavaFD();
  if (!session_->deviceFromDescriptor(vid(), pid(), descriptor, bus, address)) {
    log.error(TAG, L"Не удалось найти устройство %04X:%04X", vid(), pid());
    fail(kErrorPortNotAvailable);
  }
  if (!hasPermission()) {
    log.error(TAG, L"Нет прав для работы с устройством %04X:%04X", vid(), pid());
    fail(kErrorPortNotAvailable);
  }

  log.debug(TAG, L"Open [AndroidUsbPort]");
  const int openResult = session_->openHandle(vid(), pid());
  // A zero result without a handle counts as a failure too, since the steps below need the handle.
  if (openResult != 0 || !session_->hasHandle()) {
    // The text of the code the call gave, not of success.
    log.error(TAG, L"Не удалось открыть устройство %04X:%04X (%ls)", vid(), pid(),
              usbError(openResult != 0 ? openResult : kUsbErrorNoDevice).c_str());
    fail(kErrorPortNotAvailable);
  }

  int deviceVid = 0;
  int devicePid = 0;
  // The ids found replace the ones asked for, so a later open looks for this very product even if
  // the first accepted others.
  if (session_->deviceIds(deviceVid, devicePid) == 0) setVidPid(deviceVid, devicePid);

  // This is the number held before findEndpoints, which may move on to a later interface.
  if (session_->kernelDriverActive(usbInterface()) == 1) {
    const int detached = session_->detachKernelDriver(usbInterface());
    if (detached != 0) {
      log.error(TAG, L"Не удалось отключить драйвер ядра [%ls]", usbError(detached).c_str());
      fail(kErrorPortBusy);
    }
  }

  UsbConfigDescriptor config;
  readConfig(config);
  findEndpoints(config);

  // Has to follow findEndpoints, which settles the interface number to claim.
  const int claimed = session_->claimInterface(usbInterface());
  if (claimed != 0) {
    log.error(TAG, L"Не удалось захватить интерфейс usb-устройства [%ls]", usbError(claimed).c_str());
    fail(kErrorPortBusy);
  }
}

// Falls back from the active configuration to the first one that can be read by index. If none
// can, the logged text belongs to the last attempt.
void AndroidUsbPort::readConfig(UsbConfigDescriptor& config) {
  int result = session_->activeConfig(config);
  if (result == 0) return;
  const int count = session_->configCount();
  for (int index = 0; index < count; ++index) {
    result = session_->configByIndex(index, config);
    if (result == 0) return;
  }
  Logger::instance().error(TAG, L"Не удалось получить настройку usb-порта [%ls]", usbError(result).c_str());
  fail(kErrorPortNotAvailable);
}

void AndroidUsbPort::findEndpoints(const UsbConfigDescriptor& config) {
  const int count = static_cast<int>(config.interfaces.size());
  // Starts at the number kept from an earlier open, so interfaces below it are not looked at
  // again.
  for (int number = std::max(usbInterface(), 0); number < count; ++number) {
    const UsbInterfaceDescriptor& candidate = config.interfaces[static_cast<size_t>(number)];
    if (candidate.altSettings.empty() || !checkInterface(candidate)) continue;
    setUsbInterface(number);
    int in = -1;
    int out = -1;
    for (int address : candidate.altSettings.front().endpoints) {
      // The top bit of an endpoint address gives its direction: 0x81 is input, 0x02 is output.
      if (address & 0x80) {
        in = address;
      } else {
        out = address;
      }
      if (in >= 0 && out >= 0) break;
    }
    // The first accepted interface decides: if it lacks a direction, the open fails and later ones
    // are not tried.
    if (in < 0 || out < 0) break;
    setEndpointIn(in);
    setEndpointOut(out);
    return;
  }
  Logger::instance().error(TAG, L"Не удалось обнаружить endpoint-ы");
  fail(kErrorPortNotAvailable);
}

void AndroidUsbPort::internalClose() {
  Utils::Threading::ScopedMutex guard(lock_);
  if (session_ && session_->hasHandle()) {
    session_->releaseInterface(usbInterface());
    // The interface just below gets its kernel driver back if none is active there: after using 1,
    // that is 0. This needs the handle, so it comes before closeHandle.
    const int neighbour = usbInterface() - 1;
    if (neighbour >= 0 && session_->kernelDriverActive(neighbour) == 0) session_->attachKernelDriver(neighbour);
    Logger::instance().debug(TAG, L"Close [AndroidUsbPort]");
    session_->closeHandle();
  }
  // Destroying the session ends its context.
  session_.reset();
}

void AndroidUsbPort::close() {
  Utils::Threading::ScopedMutex guard(lock_);
  if (!opened_) return;
  // The session works on the connector's descriptor, so it ends before the connector closes the
  // connection.
  internalClose();
  closeConnection();
  opened_ = false;
}

// The lock is held throughout, pauses included, so reads and writes on other threads wait until
// the port is back or the attempt is given up.
bool AndroidUsbPort::reopen() {
  Utils::Threading::ScopedMutex guard(lock_);
  if (!autoReconnect()) {
    Logger::instance().info(TAG, L"Автоматическое восстановление связи запрещено...");
    close();
    return false;
  }
  const UsbTimings timings = usbTimings();
  const int64_t start = monotonicMs();
  // The window is checked only before an attempt, so one begun just inside it may finish later.
  while (monotonicMs() - start < timings.reopenWindow) {
    try {
      // Does real work only while the port counts as open; after a failed attempt it returns at
      // once.
      close();
      std::this_thread::sleep_for(std::chrono::milliseconds(timings.reopenPause));
      open();
      return true;
    } catch (...) {
      // The device may still be coming back: try again until the window ends.
    }
  }
  return false;
}

int AndroidUsbPort::controlTransfer(uint8_t requestType, uint8_t request, uint16_t value, uint16_t index,
                                    unsigned char* data, uint16_t length, unsigned int timeout) {
  Utils::Threading::ScopedMutex guard(lock_);
  // Without a session the caller gets an error code, not an exception, and so can ignore the
  // outcome.
  if (!session_) return kUsbErrorNoDevice;
  return session_->controlTransfer(requestType, request, value, index, data, length, timeout);
}

int AndroidUsbPort::resetResult() {
  Utils::Threading::ScopedMutex guard(lock_);
  return session_ ? session_->resetDevice() : kUsbErrorNoDevice;
}

}  // namespace Plix10::Ports
