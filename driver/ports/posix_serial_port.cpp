/*
 * Drives a serial line through termios, with the deadline of a read kept in user space. Opening
 * claims the device in a process-wide set, configures the line and only then publishes the
 * descriptor; closing undoes this in reverse. Reads collect whatever the driver has into received_
 * and hand out at most what was asked, so surplus bytes wait there for the next read until a purge
 * or a new open drops them. Wait settings reach an open line only through applyWaitTimeouts, which
 * must run after open to take effect.
 */
#include "driver/ports/posix_serial_port.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cwctype>
#include <mutex>
#include <set>

#include "driver/logging/logger.h"
#include "driver/ports/port_io.h"
#include "driver/utils/encodings.h"
#include "driver/utils/exception.h"
#include "driver/utils/string_utils.h"

namespace Plix10::Ports {

namespace {

constexpr int kReadChunk = 256;

// Devices held by the port objects of this process. The terminal's exclusive
// mode keeps other processes out, but not a process with privileges, and not
// a second port object of our own.
std::mutex heldMutex;
// Holds the keys made by deviceKeyOf; access goes through heldMutex, and a key stays from open
// until releaseDevice or a failed open.
std::set<std::string> heldDevices;

// A rate outside this list falls back to 115200 instead of failing.
speed_t speedFor(int baudRate) {
  switch (baudRate) {
    case 1200:
      return B1200;
    case 2400:
      return B2400;
    case 4800:
      return B4800;
    case 9600:
      return B9600;
    case 19200:
      return B19200;
    case 38400:
      return B38400;
    case 57600:
      return B57600;
    case 115200:
      return B115200;
    case 230400:
      return B230400;
    case 460800:
      return B460800;
    case 921600:
      return B921600;
    default:
      return B115200;
  }
}

// Identifies the device behind the descriptor, not its path, so a symbolic link or a second node
// for one character device gives the same key. An empty key means fstat failed, and open then
// skips the duplicate check.
std::string deviceKeyOf(int descriptor) {
  struct stat status;
  if (fstat(descriptor, &status) != 0) return {};
  if (S_ISCHR(status.st_mode)) return "c" + std::to_string(status.st_rdev);
  return "f" + std::to_string(status.st_dev) + ":" + std::to_string(status.st_ino);
}

}  // namespace

// A bare number becomes a ttyS path: "3" and " 3" both give /dev/ttyS3. Anything with other
// characters after the digits, such as "3a" or "/dev/ttyUSB0", comes back unchanged, as does a
// number that does not fit in 32 bits.
std::wstring convertFileName(const std::wstring& name) {
  size_t position = 0;
  while (position < name.size() && std::iswspace(name[position])) ++position;
  size_t digits = position;
  if (digits < name.size() && (name[digits] == L'+' || name[digits] == L'-')) ++digits;
  const size_t firstDigit = digits;
  while (digits < name.size() && name[digits] >= L'0' && name[digits] <= L'9') ++digits;
  if (digits == firstDigit || digits != name.size()) return name;
  try {
    const long number = std::stol(name.substr(position));
    if (number < INT32_MIN || number > INT32_MAX) return name;
    return Utils::StringUtils::format(L"/dev/ttyS%d", static_cast<int>(number));
  } catch (const std::exception&) {
    return name;
  }
}

// Edits the attributes it is given, so flags not named here keep the values the device had.
// Unlisted settings have fallbacks: any bits value but 7 means 8, any parity but odd or even means
// none, and any stop-bit value but SB_1 sets CSTOPB.
void configureLine(termios& attributes, int baudRate, int bits, int parity, int stopBits) {
  const speed_t speed = speedFor(baudRate);
  cfsetispeed(&attributes, speed);
  cfsetospeed(&attributes, speed);

  attributes.c_cflag &= ~CSIZE;
  attributes.c_cflag |= bits == LIBPLIX_PORT_BITS_7 ? CS7 : CS8;
  attributes.c_cflag &= ~(PARENB | PARODD);
  attributes.c_iflag &= ~(INPCK | ISTRIP);
  if (parity == LIBPLIX_PORT_PARITY_ODD) {
    attributes.c_cflag |= PARENB | PARODD;
    attributes.c_iflag |= INPCK;
  } else if (parity == LIBPLIX_PORT_PARITY_EVEN) {
    attributes.c_cflag |= PARENB;
    attributes.c_iflag |= INPCK;
  }
  if (stopBits == LIBPLIX_PORT_SB_1) {
    attributes.c_cflag &= ~CSTOPB;
  } else {
    attributes.c_cflag |= CSTOPB;
  }

  attributes.c_cflag |= CREAD | CLOCAL;
  attributes.c_cflag &= ~CRTSCTS;
  // The protocol bytes must pass untouched: without these changes the terminal layer could hold
  // input until a newline, echo it back, swallow flow-control characters or rewrite carriage
  // returns.
  attributes.c_lflag &= ~(ICANON | ECHO | ECHOE | ISIG);
  attributes.c_iflag &= ~(IXON | IXOFF | IXANY);
  attributes.c_iflag &= ~(ICRNL | INLCR | IGNCR);
  attributes.c_oflag &= ~OPOST;
}

PosixSerialPort::~PosixSerialPort() {
  if (isOpened()) close();
}

// Returns only for 0; any other error is logged and thrown, with EBUSY alone reported as a busy
// port.
void PosixSerialPort::checkErrno(int error) {
  if (error == 0) return;
  Logger::instance().error(TAG, L"Системная ошибка %d", error);
  throw Utils::Exception(error == EBUSY ? kErrorPortBusy : kErrorPortNotAvailable, L"");
}

void PosixSerialPort::open() {
  if (isOpened()) close();
  received_.clear();
  Logger::instance().debug(TAG, L"Open [PosixSerialPort]");

  const std::string file = Utils::Encodings::to_char(convertFileName(fileName()), Utils::Encodings::Utf8);
  // O_NONBLOCK keeps the open itself from waiting for a carrier and is taken off again below;
  // O_NOCTTY keeps the device from becoming the process's controlling terminal.
  const int descriptor = ::open(file.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (descriptor < 0) checkErrno(errno);

  auto failWith = [&](int error) {
    ::close(descriptor);
    // A zero error is replaced by EIO, because checkErrno would return on 0 and open would go on
    // with a closed descriptor.
    checkErrno(error ? error : EIO);
  };

  const std::string key = deviceKeyOf(descriptor);
  {
    std::lock_guard<std::mutex> guard(heldMutex);
    // The insert both tests and claims under one lock, so of two ports opening the same device at
    // once only one gets past this point.
    if (!key.empty() && !heldDevices.insert(key).second) {
      ::close(descriptor);
      checkErrno(EBUSY);
    }
  }
  auto release = [&]() {
    std::lock_guard<std::mutex> guard(heldMutex);
    heldDevices.erase(key);
  };

  termios attributes{};
  if (!setNonBlocking(descriptor, false) || tcgetattr(descriptor, &attributes) != 0) {
    // errno is saved first, since releasing the key and closing the descriptor may overwrite it.
    const int error = errno;
    release();
    failWith(error);
  }

  configureLine(attributes, baudRate(), bits(), parity(), stopBits());

  if (tcsetattr(descriptor, TCSANOW, &attributes) != 0) {
    const int error = errno;
    release();
    failWith(error);
  }
  ioctl(descriptor, TIOCEXCL);
  // The members are set last, so a failure above leaves no half-open port behind.
  descriptor_ = descriptor;
  deviceKey_ = key;
}

void PosixSerialPort::releaseDevice() {
  std::lock_guard<std::mutex> guard(heldMutex);
  if (!deviceKey_.empty()) heldDevices.erase(deviceKey_);
  deviceKey_.clear();
}

void PosixSerialPort::close() {
  Logger::instance().debug(TAG, L"Close [PosixSerialPort]");
  if (descriptor_ != -1) {
    // Exclusive mode belongs to the terminal, not to this descriptor, so it is lifted while the
    // descriptor is still valid.
    ioctl(descriptor_, TIOCNXCL);
    ::close(descriptor_);
  }
  descriptor_ = -1;
  // The key is given up after the descriptor is closed, so another port object cannot claim the
  // device while this one still has it open.
  releaseDevice();
}

void PosixSerialPort::applyWaitTimeouts() {
  if (descriptor_ == -1) return;
  termios attributes{};
  if (tcgetattr(descriptor_, &attributes) == 0) {
    // Tenths of a second, rounded up. The line keeps one byte of them: a
    // longer interval waits the longest it can keep rather than wrapping.
    constexpr int64_t kLongestTimer = 255;
    // An interval of 7 ms gives 1 tenth and 250 ms gives 3; rounding down would turn 7 ms into no
    // wait at all.
    const int64_t tenths = interval() > 0 ? (static_cast<int64_t>(interval()) + 99) / 100 : 0;
    attributes.c_cc[VTIME] = static_cast<cc_t>(std::min(tenths, kLongestTimer));
    attributes.c_cc[VMIN] = 0;
    tcsetattr(descriptor_, TCSANOW, &attributes);
  }
  // A timeout of 0 makes the descriptor non-blocking, which is why write has to deal with EAGAIN.
  setNonBlocking(descriptor_, timeout() == 0);
}

int PosixSerialPort::read(unsigned char* buffer, int size) {
  if (size <= 0) return 0;
  // Surplus from earlier reads goes out first. If it covers the whole request, missing is 0 and
  // the loop never touches the device.
  int result = takeBuffered(received_, buffer, size);
  const int missing = size - result;
  const int64_t start = monotonicMs();
  int64_t left = timeout();
  while (descriptor_ != -1 && static_cast<int>(received_.size()) < missing) {
    pollfd wait{descriptor_, POLLIN, 0};
    // With a timeout of 0 this is one look without waiting, and the check at the end of the loop
    // then stops it; bytes already in the driver are still picked up.
    const int ready = ::poll(&wait, 1, static_cast<int>(std::max<int64_t>(left, 0)));
    if (ready < 0 && errno != EINTR) break;
    if (ready > 0) {
      if (wait.revents & (POLLERR | POLLNVAL)) break;
      unsigned char chunk[kReadChunk];
      const ssize_t count = ::read(descriptor_, chunk, sizeof(chunk));
      if (count > 0) {
        received_.append(chunk, static_cast<size_t>(count));
        if (dumpsBytes()) log_dmp_info(TAG, L"add:", chunk, static_cast<int>(count), -1);
      } else if (count == 0 || (errno != EAGAIN && errno != EINTR)) {
        // Hung up: the descriptor stays readable and gives nothing more, so
        // waiting on would only spin until the timeout.
        break;
      }
    }
    left = timeout() - (monotonicMs() - start);
    if (left <= 0) break;
  }
  // A timeout or a hang-up is not an error here: the caller gets the bytes that came, possibly 0.
  // If a chunk brought 10 bytes and 4 were missing, six stay buffered.
  result += takeBuffered(received_, buffer + result, missing);
  logReadDump(*this, TAG, buffer, result, size);
  return result;
}

// Returns the full size or -1, never a partial count; after a failure some of the bytes may
// already have gone out.
int PosixSerialPort::write(const unsigned char* data, int size) {
  if (size <= 0) return 0;
  int written = 0;
  while (written < size) {
    const ssize_t count = ::write(descriptor_, data + written, static_cast<size_t>(size - written));
    if (count > 0) {
      written += static_cast<int>(count);
      continue;
    }
    if (count < 0 && errno == EINTR) continue;
    if (count < 0 && errno == EAGAIN) {
      // Non-blocking mode (timeout 0): wait for room, but not for ever.
      pollfd wait{descriptor_, POLLOUT, 0};
      if (::poll(&wait, 1, 1000) > 0) continue;
      errno = EAGAIN;
    }
    Logger::instance().error(TAG, L"write error %d", count < 0 ? errno : 0);
    return -1;
  }
  if (dumpsBytes()) log_dmp_info(TAG, L"write:", data, size, size);
  return size;
}

void PosixSerialPort::purge(bool) {
  if (descriptor_ != -1) {
    tcflush(descriptor_, TCIFLUSH);
    tcflush(descriptor_, TCOFLUSH);
  }
  // Bytes already fetched are beyond the reach of tcflush, so they are dropped here, even when the
  // port is closed.
  received_.clear();
}

}  // namespace Plix10::Ports
