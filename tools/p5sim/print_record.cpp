/*
 * Simulates the paper, the cash drawer and the beeper on one shared print record. Printing
 * commands append to a list of their own kind and to the common printout, which preserves the
 * order across kinds; queries answer from settings in the same record. A separate entry point
 * passes system commands on to the firmware description and the cliché store.
 */
#include "tools/p5sim/print_record.h"

#include "tools/p5sim/register_model.h"

namespace P5Sim {
namespace {

Bytes printRecordDecimal(int value) { return bytesOf(std::to_string(value)); }

// A register served for long keeps the latest half of its paper once the
// record reaches its bound.
template <class List>
void keepBounded(List& list) {
  // The cut comes once the size passes the bound: at 65537 entries the oldest 32768 go and 32769
  // stay. Positions in a list therefore shift after a cut.
  if (list.size() > kKeptPrintedLines) list.erase(list.begin(), list.begin() + kKeptPrintedLines / 2);
}

}  // namespace

std::optional<Reply> answerPrinting(RegisterState& state, const Command& command) {
  PrintRecord& print = state.print;
  const std::string& code = command.code;
  if (code == "PA") {
    const auto font = command.number(0);
    if (command.fields.size() < 4 || !font) return Reply::refused(ResultCode::kInvalidFormat);
    print.lines.push_back({*font, command.fields[1], command.text(3) == "1"});
    print.printout.push_back(command.fields[1]);
    // Each list is trimmed by its own size, so an index in one does not match the other. Picture
    // notes enter the printout elsewhere without a trim and count here at the next text.
    keepBounded(print.lines);
    keepBounded(print.printout);
    return Reply::ok();
  }
  if (code == "PF") {
    if (command.fields.empty()) return Reply::refused(ResultCode::kInvalidFormat);
    print.formattedTexts.push_back(command.fields[0]);
    print.printout.push_back(command.fields[0]);
    keepBounded(print.formattedTexts);
    keepBounded(print.printout);
    return Reply::ok();
  }
  if (code == "P1") return Reply::ok({printRecordDecimal(print.lineWidth)});
  if (code == "P2") {
    const auto font = command.number(0);
    if (!font) return Reply::refused(ResultCode::kInvalidFormat);
    const auto found = print.fontWidths.find(*font);
    // A font without a row in the width table is refused with the format error.
    if (found == print.fontWidths.end()) return Reply::refused(ResultCode::kInvalidFormat);
    return Reply::ok({printRecordDecimal(found->second)});
  }
  if (code == "P3") return Reply::ok({printRecordDecimal(print.defaultFont)});
  if (code == "q1") return Reply::ok({bytesOf(print.drawerOpen ? "1" : "0")});
  if (code == "q2") {
    const auto onTime = command.number(1);
    // The first field must be a number but is not kept; only the on-time is recorded.
    if (!command.number(0) || !onTime) return Reply::refused(ResultCode::kInvalidFormat);
    print.drawerOnTimes.push_back(*onTime);
    // No command here closes the drawer again, so "q1" answers "1" from now on until the state is
    // changed from outside.
    print.drawerOpen = true;
    return Reply::ok();
  }
  if (code == "q3") {
    const auto frequency = command.number(0);
    const auto duration = command.number(1);
    if (!frequency || !duration) return Reply::refused(ResultCode::kInvalidFormat);
    print.beeps.emplace_back(*frequency, *duration);
    return Reply::ok();
  }
  return std::nullopt;
}

std::optional<Reply> answerPrintSystem(RegisterState& state, const Command& command) {
  // The cliché store is asked only when the firmware description has no reply; a refusal counts as
  // a reply and ends the search.
  if (auto reply = answerFirmwareConfig(state.firmwareConfig, command)) return reply;
  return answerClicheStore(state.cliche, command);
}

}  // namespace P5Sim
