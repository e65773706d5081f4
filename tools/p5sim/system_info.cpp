/*
 * Answers questions about the hardware, network, uptime and memory chips from fixed values. The
 * constructor fills two tables keyed by the text of the question's number field; answerSystemInfo
 * chooses the table by the command code and byField does the lookup. Uptime and memory chips need
 * no lookup, as each is one ready list of fields.
 */
#include "tools/p5sim/system_info.h"

namespace P5Sim {

namespace {

// Two raw bytes, not printable text. This constructor stops at a zero byte, so the form suits only
// codes without one.
const std::string kHardware("\x22\x31");
const std::string kNetwork("\x22\x33");
const std::string kUptime("\x22\x40");

std::optional<Reply> byField(const std::map<std::string, std::vector<Bytes>>& table, const Command& command) {
  const auto found = table.find(command.text(0));
  // The code was recognised, so an unknown number such as hardware "9" is refused here, while
  // nullopt stands for a code that is not handled here.
  if (found == table.end()) return Reply::refused(ResultCode::kInvalidFormat);
  return Reply::ok(found->second);
}

}  // namespace

SystemInfo::SystemInfo() {
  hardware["1"] = {bytesOf("2.1.7")};  // control unit version
  hardware["2"] = {bytesOf("3012")};   // clock battery, millivolts
  hardware["3"] = {bytesOf("3")};      // on battery, charging, may print
  hardware["4"] = {bytesOf("24150")};  // mains supply
  hardware["5"] = {bytesOf("7400")};   // battery
  hardware["6"] = {bytesOf("36.5")};   // print head
  hardware["7"] = {bytesOf("87")};     // battery charge, percent
  hardware["8"] = {{0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E}};
  hardware["10"] = {bytesOf("12.34")};
  hardware["11"] = {bytesOf("0102")};
  hardware["12"] = {{0x01, 0x02, 0x03}};
  hardware["13"] = {bytesOf("STM32F4")};
  hardware["14"] = {bytesOf("41.25")};
  hardware["15"] = {bytesOf("PRN-80")};
  network["2"] = {bytesOf("30"),          bytesOf("1"),    bytesOf("192.168.1.50"), bytesOf("255.255.255.0"),
                  bytesOf("192.168.1.1"), bytesOf("5555"), bytesOf("8.8.8.8"),      bytesOf("0")};
  network["3"] = {bytesOf("45"),        bytesOf("0"),        bytesOf("10.0.0.7"),
                  bytesOf("255.0.0.0"), bytesOf("10.0.0.1"), bytesOf("6666")};
}

std::optional<Reply> answerSystemInfo(SystemInfo& info, const Command& command) {
  if (command.code == kHardware) return byField(info.hardware, command);
  if (command.code == kNetwork) return byField(info.network, command);
  if (command.code == kUptime) return Reply::ok(info.uptime);
  if (command.code == "+J") return Reply::ok(info.dataFlash);
  if (command.code == "+K") return Reply::ok(info.fram);
  return std::nullopt;
}

}  // namespace P5Sim
