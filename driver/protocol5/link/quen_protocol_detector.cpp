/*
 * Opens the configured port, knocks on it with a test frame and, if the first byte back is the
 * frame start, hands the port to a newly built device. open() runs the whole sequence: build the
 * port, wake or probe the register, clear the line, check the byte, start the device. Until
 * startDevice() the detector owns the port; from then on it works only through the device. Any
 * failure on the way closes both and goes on to the caller.
 */
#include "driver/protocol5/link/quen_protocol_detector.h"

#include <mutex>

#include "driver/frame/any_model_secret_settings.h"
#include "driver/frame/detector_factories.h"
#include "driver/logging/logger.h"
#include "driver/ports/bluetooth_port.h"
#include "driver/ports/serial_port.h"
#include "driver/ports/tcp_port.h"
#include "driver/ports/usb/quen_usb_port.h"
#include "driver/protocol5/link/quen50_fiscal_printer.h"
#include "driver/protocol5/link/quen_model_descriptions.h"
#include "driver/protocol5/settings/catalogue_secret_settings.h"
#include "driver/utils/exception.h"

namespace Plix10::FiscalPrinter::Quen {

namespace {
constexpr const char* kProtocolDetectorLogTag = "FiscalPrinter";
constexpr unsigned char kFrameStart = 0x24;  // '$'
constexpr int kProbeTries = 3;

struct DeviceFactoryHolder {
  std::mutex mutex;
  QuenProtocolDetector::DeviceFactory factory;
};

// Built on first use, so a factory can be set even while other static objects are still being
// initialised.
DeviceFactoryHolder& deviceFactoryHolder() {
  static DeviceFactoryHolder holder;
  return holder;
}

std::unique_ptr<FiscalPrinter> makeDevice(void* handle, const Settings& settings, const MarkingTable& table) {
  // The factory is copied under the lock and called outside it. The mutex is not recursive, so a
  // factory that itself called setDeviceFactory() would otherwise deadlock.
  QuenProtocolDetector::DeviceFactory factory;
  {
    std::lock_guard<std::mutex> lock(deviceFactoryHolder().mutex);
    factory = deviceFactoryHolder().factory;
  }
  if (factory) return std::unique_ptr<FiscalPrinter>(factory(handle, settings, table));
  return std::make_unique<Quen50FiscalPrinter>(handle, settings, table);
}

// The speeds to try: the configured one first, then each of `others` that
// differs from it.
std::vector<int> speedsFrom(int configured, std::initializer_list<int> others) {
  // The configured speed leads because it is the likeliest to answer. With 57600 configured and
  // 115200, 57600, 4800 as the others, the result is 57600, 115200, 4800. The list is never empty.
  std::vector<int> speeds{configured};
  for (int speed : others) {
    if (speed != configured) speeds.push_back(speed);
  }
  return speeds;
}
}  // namespace

const std::vector<unsigned char> QuenProtocolDetector::kProbeFrame{
    0x24, 0x40, 0x0D, 0x00, 0x20, 0x01, 0xF7, 0x40, 0x74, 0x65, 0x73, 0x74, 0x65, 0xFE, 0x01, 0x00, 0x00, 0xC4, 0x02};

const std::vector<unsigned char> QuenProtocolDetector::kWakeUpFrameA{
    0x24, 0x40, 0x0D, 0x00, 0x20, 0x01, 0xF7, 0x40, 0x74, 0x65, 0x73, 0x74, 0x65, 0xFE, 0x07, 0x00,
    0x33, 0xC1, 0x01, 0x15, 0x00, 0x00, 0xCE, 0x01, 0x86, 0xFE, 0x01, 0x00, 0x00, 0xC4, 0x02};

// Affects only devices built afterwards. An empty factory brings back the built-in
// Quen50FiscalPrinter.
void QuenProtocolDetector::setDeviceFactory(DeviceFactory factory) {
  std::lock_guard<std::mutex> lock(deviceFactoryHolder().mutex);
  deviceFactoryHolder().factory = std::move(factory);
}

// A device exists from the start, before any port does; startDevice() replaces it on each open().
// The base is initialised first, which is what lets settings() be used here.
QuenProtocolDetector::QuenProtocolDetector(void* handle, const Settings& settings)
    : FiscalPrinterDetector(handle, settings), device_(makeDevice(handle, this->settings(), MarkingTable())) {}

// The device goes before the port. After a completed open() port_ is already null, because
// startDevice() has given it up.
QuenProtocolDetector::~QuenProtocolDetector() {
  if (device_) {
    try {
      device_->close();
    } catch (...) {
      // A destructor lets nothing out; the objects go all the same.
    }
    device_.reset();
  }
  port_.reset();
}

// The caller owns the returned object.
FiscalPrinterDetector* QuenProtocolDetector::create(void* handle, const Settings& settings) {
  return new QuenProtocolDetector(handle, settings);
}

// Returns a port that is set up but not yet opened. Each kind takes its own group of settings;
// AutoReconnect is applied to all of them at the end.
std::unique_ptr<Ports::AbstractPort> QuenProtocolDetector::makePort() const {
  const Settings& s = settings();
  Logger& log = Logger::instance();
  std::unique_ptr<Ports::AbstractPort> port;
  switch (s.Port) {
    case kPortCom: {
      std::unique_ptr<Ports::SerialPort> serial(Ports::SerialPort::create());
      if (serial) {
        serial->setFileName(s.ComFile);
        serial->setBaudRate(static_cast<libplix_baudrate>(s.BaudRate));
        serial->setBits(static_cast<libplix_bits>(s.Bits));
        serial->setParity(static_cast<libplix_parity>(s.Parity));
        serial->setStopBits(static_cast<libplix_stopbits>(s.StopBits));
        log.info(kProtocolDetectorLogTag, L"Интерфейс COM: %ls, %d бод", s.ComFile.c_str(), s.BaudRate);
      }
      port = std::move(serial);
      break;
    }
    case kPortUsb: {
      std::unique_ptr<QuenUsbPort> usb(QuenUsbPort::create());
      usb->setDevicePath(s.UsbDevicePath);
      usb->setLibraryPath(s.LibraryPath);
      log.info(kProtocolDetectorLogTag, L"Интерфейс USB: %ls (library %ls)", s.UsbDevicePath.c_str(),
               s.LibraryPath.c_str());
      port = std::move(usb);
      break;
    }
    case kPortTcpIp: {
      std::unique_ptr<Ports::TcpPort> tcp(Ports::TcpPort::create(true, Ports::TcpPort::TAG));
      if (tcp) {
        tcp->setHost(s.IPAddress);
        tcp->setPort(s.IPPort);
        log.info(kProtocolDetectorLogTag, L"Интерфейс TCP/IP: %ls:%d", s.IPAddress.c_str(), s.IPPort);
      }
      port = std::move(tcp);
      break;
    }
    case kPortBluetooth: {
      std::unique_ptr<Ports::BluetoothPort> bluetooth(Ports::BluetoothPort::create());
      if (bluetooth) {
        bluetooth->setMAC(s.MACAddress);
        bluetooth->setAutoDisable(s.AutoDisableBluetooth);
        bluetooth->setAutoEnable(s.AutoEnableBluetooth);
        log.info(kProtocolDetectorLogTag, L"Интерфейс Bluetooth: %ls", s.MACAddress.c_str());
      }
      port = std::move(bluetooth);
      break;
    }
    default:
      break;
  }
  // Reached with an unknown port kind, and also when a COM, TCP/IP or Bluetooth port could not be
  // created.
  if (!port) throw Utils::Exception(9, L"Способ связи с ККТ не поддерживается");
  port->setAutoReconnect(s.AutoReconnect);
  return port;
}

// Sends one frame and reads a single byte of the reply; a result above 0 means that something
// answered. The rest of the reply stays on the line until open() purges it.
int QuenProtocolDetector::knock(const std::vector<unsigned char>& frame, unsigned char& answer) {
  port_->setReturnIfNoData(false);
  port_->setWaitTimeouts(1000, 100, 0);
  port_->write(frame.data(), static_cast<int>(frame.size()));
  return port_->read(&answer, 1);
}

// Valid only for a COM port, since the cast is not checked; open() calls it under that condition.
// The port is closed before each change of speed and opened after it. At the first speed that
// answers it returns with the port left open at that speed; if none does, it throws error 2.
int QuenProtocolDetector::wakeUpSerial(const std::vector<int>& speeds, const std::vector<unsigned char>& frame,
                                       bool logSpeeds, unsigned char& answer) {
  auto* serial = static_cast<Ports::SerialPort*>(port_.get());
  for (int speed : speeds) {
    serial->close();
    serial->setBaudRate(static_cast<libplix_baudrate>(speed));
    serial->open();
    const int got = knock(frame, answer);
    if (logSpeeds) {
      Logger::instance().info(kProtocolDetectorLogTag,
                              L"Попытка включить устройство на скорости %d, прочитано %d байт... ", speed, got);
    }
    if (got > 0) return speed;
  }
  throw Utils::Exception(2, L"");
}

void QuenProtocolDetector::probe(unsigned char& answer) {
  port_->open();
  int got = 0;
  // One byte is enough to stop. The attempt number in the log counts from 0, so three silent tries
  // read 0, 1 and 2.
  for (int attempt = 0; attempt < kProbeTries; ++attempt) {
    got = knock(kProbeFrame, answer);
    if (got > 0) return;
    Logger::instance().info(kProtocolDetectorLogTag,
                            L"Не получен ответ на пробную посылку, прочитано %d байт... Попытка %d", got, attempt);
  }
  Logger::instance().error(kProtocolDetectorLogTag,
                           L"Не получен ответ на пробную посылку, прочитано %d байт ... Завершаем обмен", got);
  throw Utils::Exception(2, L"");
}

void QuenProtocolDetector::open() {
  std::unique_ptr<Ports::AbstractPort> made = makePort();
  if (made.get() != port_.get()) port_ = std::move(made);
  const Settings& s = settings();
  try {
    unsigned char answer = 0;
    const bool serial = s.Port == kPortCom;
    // For this terminal the wake-up is also the probe: its reply supplies the byte checked below,
    // and probe() is not called.
    if (serial && Settings::isKavroTerminalA()) {
      wakeUpSerial(speedsFrom(s.BaudRate, {115200, 57600, 4800}), kWakeUpFrameA, true, answer);
    } else {
      // Here the wake-up only finds a speed that answers. probe() then knocks again, and its byte
      // is the one that counts.
      if (serial && (Settings::isKavroTerminalB() || Settings::isKavroTerminalC())) {
        wakeUpSerial(speedsFrom(s.BaudRate, {115200, 57600}), kProbeFrame, false, answer);
      }
      probe(answer);
    }
    // knock() took only the first byte of the reply. The rest has to go, or the device would read
    // it as the start of its own exchange.
    port_->purge(false);
    if (serial) {
      Logger::instance().info(kProtocolDetectorLogTag,
                              L"Переоткрытие COM-порта после пробной посылки и очистки буфера...");
      port_->close();
      port_->open();
    }
    // Silence has already ended in error 2, so error 11 means that something answered but not with
    // a frame.
    if (answer != kFrameStart) throw Utils::Exception(11, L"");
    startDevice();
  } catch (...) {
    close();
    throw;
  }
}

void QuenProtocolDetector::startDevice() {
  const Settings& s = settings();
  // The checked marking codes outlive the device object.
  const MarkingTable table = device_ ? device_->markingTable() : MarkingTable();
  device_ = makeDevice(handle(), s, table);

  // From here port_ is null, and close() reaches the port only through the device. The plain
  // pointer is kept because a second init() may need the same port.
  Ports::AbstractPort* port = port_.release();
  const FiscalPrinterDescription first = describeModel(s.Model);
  try {
    device_->init(s.Model, port, first.parameters, first.pattern);
  } catch (const Utils::NeedRecreateDriver& recreate) {
    // The register is another model than the one asked for: start the same
    // device object again for that one.
    if (recreate.model() == 0) throw Utils::Exception(269, L"");
    // Only one restart is made. If the second init() asks for yet another model, that exception is
    // handled like any other failure: the port is closed and the exception passed on.
    const FiscalPrinterDescription real = describeModel(recreate.model());
    try {
      device_->init(recreate.model(), port, real.parameters, real.pattern);
    } catch (...) {
      port->close();
      throw;
    }
  }
}

// The device is closed before the port, while the line it may still use is open. port_ is null
// once a device has taken it over.
void QuenProtocolDetector::close() {
  if (device_) device_->close();
  if (port_) port_->close();
}

// Both are passed as function pointers, so the frame code can create this detector and recognise
// the catalogue's secret settings without including either.
void registerQuenProtocolDetector() {
  setDetectorFactory(DetectorKind::Protocol5, &QuenProtocolDetector::create);
  bindAnyModelSecretSettings(&isCatalogueSecretSetting);
}

}  // namespace Plix10::FiscalPrinter::Quen
