/*
 * Sends one ICMP echo request and waits for the reply that belongs to it. A ping resolves the
 * host, builds a packet around the next sequence number, sends it, reads until a matching reply or
 * the deadline, and decodes the round trip from the send time echoed inside the packet. Because
 * the time travels in the packet, no table of pending requests is needed, but only the latest
 * request can be matched. The socket must be opened before a ping; the destination, identifier and
 * sequence stay in the object between the steps.
 */
#include "driver/ports/posix_icmp_port.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "driver/logging/logger.h"
#include "driver/ports/port_io.h"
#include "driver/utils/encodings.h"
#include "driver/utils/exception.h"

namespace Plix10::Ports {

namespace {

// Eight bytes of ICMP echo header plus the four-byte send time; a shorter reply carries no
// complete time to decode.
constexpr int kHeaderSize = 12;
// Larger than kMaxPacket, so the echo of the largest request fits without being cut.
constexpr int kReplyBuffer = 1024;
constexpr unsigned char kFiller[] = {0xEF, 0xBE, 0xAD, 0xDE};

}  // namespace

// The words are summed in host byte order and the result is stored the same way, which gives the
// right bytes on the wire. On a little-endian machine 00 01 F2 03 F4 F5 F6 F7 gives 0100 + 03F2 +
// F5F4 + F7F6 = 1F2DC, folded to F2DD and inverted to 0D22, stored as 22 0D. An empty input gives
// FFFF.
uint16_t IcmpPort::checksum(const void* data, int count) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  uint32_t sum = 0;
  int index = 0;
  for (; index + 1 < count; index += 2) {
    uint16_t word;
    std::memcpy(&word, bytes + index, 2);
    sum += word;
  }
  if (index < count) sum += bytes[index];  // the odd byte as a word's low byte
  sum = (sum >> 16) + (sum & 0xFFFF);
  // The first fold can itself carry out of 16 bits: 1FFFF becomes 10000, and only this second
  // addition brings the carry back in, leaving 0001 in the low word.
  sum += sum >> 16;
  return static_cast<uint16_t>(~sum);
}

PosixIcmpPort::PosixIcmpPort(const std::string& tag)
    : IcmpPort(tag), tick_([] { return static_cast<uint32_t>(monotonicMs()); }) {
  ignoreBrokenPipe();
}

PosixIcmpPort::~PosixIcmpPort() {
  // A port that is not open is left alone, so its destruction writes no close line.
  if (socket_ != -1) close();
}

void PosixIcmpPort::open() {
  Logger::instance().debug(tag().c_str(), L"Open [PosixIcmpPort]");
  const int descriptor = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
  if (descriptor < 0) {
    const int error = errno;
    if (isLog()) {
      Logger::instance().error(tag().c_str(), L"socket error %d (%ls)", error, systemErrorText(error).c_str());
    }
    throw Utils::Exception(kErrorNoConnection, L"");
  }
  socket_ = descriptor;
}

void PosixIcmpPort::close() {
  Logger::instance().debug(tag().c_str(), L"Close [PosixIcmpPort]");
  if (socket_ != -1) ::close(socket_);
  socket_ = -1;
}

int PosixIcmpPort::initDestination(const std::string& host) {
  destination_ = {};
  destination_.sin_family = AF_INET;
  // A dotted IPv4 address is taken as it is; the resolver is asked only when the text does not
  // parse as one.
  if (inet_pton(AF_INET, host.c_str(), &destination_.sin_addr) == 1) return 0;
  std::optional<in_addr> address;
  if (resolver_(host, address) != 0 || !address) {
    if (isLog()) {
      Logger::instance().error(tag().c_str(), L"Failed to resolve %ls",
                               Utils::Encodings::to_wchar(host, Utils::Encodings::Utf8).c_str());
    }
    return -1;
  }
  destination_.sin_addr = *address;
  return 0;
}

Utils::CmdBuf PosixIcmpPort::createPacket(int sequence, int size) {
  Utils::CmdBuf packet(std::max(size, 0));
  if (packet.empty()) return packet;
  // The working buffer holds at least a full header, so the fixed offsets below stay in bounds
  // even for a size of 1; the surplus is cut off before the checksum is taken.
  std::vector<unsigned char> bytes(static_cast<size_t>(std::max(size, kHeaderSize)), 0);
  bytes[0] = 8;
  bytes[1] = 0;
  identifier_ = static_cast<uint16_t>(getpid() & 0xFFFF);
  const auto sequenceWord = static_cast<uint16_t>(sequence);
  const uint32_t sent = tick_();
  std::memcpy(&bytes[4], &identifier_, 2);
  std::memcpy(&bytes[6], &sequenceWord, 2);
  std::memcpy(&bytes[8], &sent, 4);
  for (int i = kHeaderSize; i < size; ++i) bytes[static_cast<size_t>(i)] = kFiller[(i - kHeaderSize) % 4];
  bytes.resize(static_cast<size_t>(size));
  // The checksum field is still zero here, as the sum requires, and the sum covers exactly the
  // bytes that will be sent. A packet under four bytes has no room for the field and goes without
  // it.
  const uint16_t sum = checksum(bytes.data(), size);
  if (size >= 4) std::memcpy(&bytes[2], &sum, 2);
  return Utils::CmdBuf(bytes);
}

int PosixIcmpPort::write(const unsigned char* data, int length) {
  const ssize_t count = ::sendto(socket_, data, static_cast<size_t>(length), MSG_NOSIGNAL,
                                 reinterpret_cast<const sockaddr*>(&destination_), sizeof(destination_));
  if (count <= 0) {
    if (isLog()) Logger::instance().error(tag().c_str(), L"write error");
    return -1;
  }
  return 0;
}

bool PosixIcmpPort::isReplyToLastRequest(const unsigned char* data, int length) const {
  if (length < kHeaderSize || data[0] != 0) return true;  // decode reports these
  // The datagram ICMP socket writes its own identifier (its local port) into
  // every request, so the reply carries that one rather than ours.
  uint16_t expectedId = identifier_;
  sockaddr_in local{};
  socklen_t localLength = sizeof(local);
  if (getsockname(socket_, reinterpret_cast<sockaddr*>(&local), &localLength) == 0 && local.sin_port != 0)
    expectedId = local.sin_port;
  uint16_t id;
  uint16_t sequence;
  std::memcpy(&id, data + 4, 2);
  std::memcpy(&sequence, data + 6, 2);
  return id == expectedId && sequence == static_cast<uint16_t>(sequence_);
}

int PosixIcmpPort::read(unsigned char* buffer, int capacity, int timeout) {
  const int64_t start = monotonicMs();
  for (;;) {
    // The remaining time is worked out anew on each pass, so interrupted waits and foreign replies
    // cannot extend the deadline. A timeout of 0 or less returns -1 without looking at the socket.
    const int64_t left = timeout - (monotonicMs() - start);
    if (left <= 0) return -1;
    pollfd wait{socket_, POLLIN, 0};
    const int ready = ::poll(&wait, 1, static_cast<int>(left));
    if (ready < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      if (isLog()) {
        Logger::instance().error(tag().c_str(), L"read select error - %d (%ls)", error, systemErrorText(error).c_str());
      }
      return -1;
    }
    // Nothing came in time; the next pass finds the time used up and returns without a log line.
    if (ready == 0) continue;
    socklen_t sourceLength = sizeof(source_);
    const ssize_t count = ::recvfrom(socket_, buffer, static_cast<size_t>(capacity), 0,
                                     reinterpret_cast<sockaddr*>(&source_), &sourceLength);
    if (count <= 0) {
      if (isLog()) Logger::instance().error(tag().c_str(), L"recvfrom error");
      return -1;
    }
    // An answer to an earlier, timed-out request (or another process's
    // echo) is not ours: keep waiting for the reply within the time left.
    if (!isReplyToLastRequest(buffer, static_cast<int>(count))) continue;
    return static_cast<int>(count);
  }
}

int PosixIcmpPort::decode(const unsigned char* data, int length) {
  Logger& log = Logger::instance();
  if (length < kHeaderSize) {
    if (isLog()) log.error(tag().c_str(), L"decode error: got short ICMP packet %d bytes", length);
    return -1;
  }
  if (data[0] != 0) {
    if (isLog()) log.error(tag().c_str(), L"decode error: got ICMP packet with type %d", static_cast<int>(data[0]));
    return -1;
  }
  uint32_t sent;
  std::memcpy(&sent, data + 8, 4);
  // Unsigned subtraction survives the wrap of the 32-bit tick: sent at FFFFFFF0 and read at
  // 00000010 still gives 32 ms.
  const int elapsed = static_cast<int>(tick_() - sent);
  if (isLog()) log.info(tag().c_str(), L"ping time %d", elapsed);
  return elapsed;
}

int PosixIcmpPort::ping(const std::wstring& host, int timeout, int size) {
  if (initDestination(Utils::Encodings::to_char(host, Utils::Encodings::Utf8)) != 0) return -1;
  size = std::min(size, kMaxPacket);
  // Sequence numbers run 1 to 255 and then 0, and the number advances before the send, so a failed
  // send uses one up too.
  sequence_ = (sequence_ + 1) % 256;
  const Utils::CmdBuf packet = createPacket(sequence_, size);
  if (packet.empty() || write(packet.constData(), static_cast<int>(packet.size())) != 0) {
    // write logs its own failures; this line covers only the empty packet that a size of 0 or less
    // produces.
    if (packet.empty() && isLog()) Logger::instance().error(tag().c_str(), L"write error");
    return -1;
  }
  unsigned char reply[kReplyBuffer] = {};
  const int length = read(reply, sizeof(reply), timeout);
  if (length < 0) return -1;
  return decode(reply, length);
}

}  // namespace Plix10::Ports
