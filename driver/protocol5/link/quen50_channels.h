// The device's side of its channels: the packet-size question asked over
// the task-status channel, and the command log line.
#pragma once

#include <string>
#include <vector>

#include "driver/protocol5/link/quen50_command_codec.h"

namespace Plix10::FiscalPrinter::Quen {

class Quen50TrAppTransport;

// The largest packet `channel` accepts, asked up to three times; the default
// when the register gives no usable number.
int getSubSystemMaxPacketSize(Quen50TrAppTransport& trApp, int channel, int defaultSize);

// The command log line ("output > " + code characters, or "input  < ", then
// each field and ';'). Hidden fields show "..."; a sensitive exchange shows
// only each field's length.
std::wstring commandLogLine(bool answer, int firstCode, int secondCode, const Fields& fields, bool showFields,
                            bool sensitive);
// Writes the line, made only when the level lets it be written.
void printCommand(bool answer, int firstCode, int secondCode, const Fields& fields, bool showFields,
                  bool sensitive = false);

}  // namespace Plix10::FiscalPrinter::Quen
