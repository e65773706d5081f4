// The framed exchange with the marking server: a 30-byte header naming the
// fiscal storage and the body's length, then the body; the server answers
// the same way. Only the answer's body length (offset 24) is read from its
// header.
#pragma once

#include <memory>
#include <string>

#include "driver/ports/abstract_port.h"
#include "driver/ports/tcp_port.h"
#include "driver/protocol5/marking/marking_exchange_settings.h"
#include "driver/utils/cmd_buf.h"

namespace Plix10::FiscalPrinter::Quen {

inline constexpr size_t kMarkingHeaderSize = 30;

// A client port to the marking server with the register's waits. Its
// traffic is never dumped: it carries the storage's marking requests. A
// wait on it ends early, as if nothing came, on interruptIdleWait from any
// thread.
std::unique_ptr<Ports::TcpPort> makeMarkingServerPort(const std::wstring& host, int port,
                                                      const MarkingExchangeSettings& exchange);

// The header for the storage's serial (right-aligned, filled with "0" to 16
// characters) and the body behind it.
Utils::CmdBuf formPacket(const std::wstring& fnSerial, const Utils::CmdBuf& body);

// Each step fails with error 411 and the text of what did not arrive.
void sendMarkingPacket(Ports::AbstractPort& port, const Utils::CmdBuf& packet);
Utils::CmdBuf readMarkingHeader(Ports::AbstractPort& port);
// The body the header announces.
Utils::CmdBuf readMarkingBody(Ports::AbstractPort& port, const Utils::CmdBuf& header);

}  // namespace Plix10::FiscalPrinter::Quen
