#include "tools/p5sim/print_record.h"

#include <cstdlib>

#include "tools/p5sim/register_model.h"

namespace P5Sim {
namespace {

bool isNumber(const std::string& text) {
  if (text.empty() || text.size() > 9) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

Bytes printRecordDecimal(int value) { return bytesOf(std::to_string(value)); }

// A register served for long keeps the latest half of its paper once the
// record reaches its bound.
template <class List>
void keepBounded(List& list) {
  if (list.size() > kKeptPrintedLines) list.erase(list.begin(), list.begin() + kKeptPrintedLines / 2);
}

}  // namespace

std::optional<Reply> answerPrinting(RegisterState& state, const Command& command) {
  PrintRecord& print = state.print;
  const std::string& code = command.code;
  if (code == "PA") {
    if (command.fields.size() < 4 || !isNumber(command.text(0))) return Reply::refused(ResultCode::kInvalidFormat);
    print.lines.push_back({std::atoi(command.text(0).c_str()), command.fields[1], command.text(3) == "1"});
    print.printout.push_back(command.fields[1]);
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
    if (!isNumber(command.text(0))) return Reply::refused(ResultCode::kInvalidFormat);
    const auto found = print.fontWidths.find(std::atoi(command.text(0).c_str()));
    if (found == print.fontWidths.end()) return Reply::refused(ResultCode::kInvalidFormat);
    return Reply::ok({printRecordDecimal(found->second)});
  }
  if (code == "P3") return Reply::ok({printRecordDecimal(print.defaultFont)});
  if (code == "q1") return Reply::ok({bytesOf(print.drawerOpen ? "1" : "0")});
  if (code == "q2") {
    if (command.fields.size() < 2 || !isNumber(command.text(1))) return Reply::refused(ResultCode::kInvalidFormat);
    print.drawerOnTimes.push_back(std::atoi(command.text(1).c_str()));
    print.drawerOpen = true;
    return Reply::ok();
  }
  if (code == "q3") {
    if (!isNumber(command.text(0)) || !isNumber(command.text(1))) return Reply::refused(ResultCode::kInvalidFormat);
    print.beeps.emplace_back(std::atoi(command.text(0).c_str()), std::atoi(command.text(1).c_str()));
    return Reply::ok();
  }
  return std::nullopt;
}

std::optional<Reply> answerPrintSystem(RegisterState& state, const Command& command) {
  if (auto reply = answerFirmwareConfig(state.firmwareConfig, command)) return reply;
  return answerClicheStore(state.cliche, command);
}

}  // namespace P5Sim
