// Small helpers shared by the ports.
#pragma once

#include <cstdint>
#include <string>

#include "driver/logging/logger.h"
#include "driver/utils/cmd_buf.h"

namespace Plix10::Ports {

class AbstractPort;

// The monotonic clock in milliseconds.
int64_t monotonicMs();
// Moves up to `count` bytes from the front of `buffer` into `target`.
int takeBuffered(Utils::CmdBuf& buffer, unsigned char* target, int count);
// The C library's text for a system error, as wide text.
std::wstring systemErrorText(int error);
// O_NONBLOCK on or off; false when the flags cannot be changed.
bool setNonBlocking(int descriptor, bool nonBlocking);
// The process ignores SIGPIPE so that writing to a closed peer fails with EPIPE.
void ignoreBrokenPipe();
// A dump line of a port ("read:", "write:", ...): the title becomes a string
// only when the line is written, and most of a port's lines are not.
void logPortDump(Logger::Level level, const char* category, const wchar_t* title, const unsigned char* bytes, int count,
                 int total);
// The "read:" dump of a read that gave `count` of `size` bytes: the bytes at
// info level, an empty read at debug level; none while the port's owner runs
// a sensitive exchange.
void logReadDump(const AbstractPort& port, const char* category, const unsigned char* buffer, int count, int size);

}  // namespace Plix10::Ports
