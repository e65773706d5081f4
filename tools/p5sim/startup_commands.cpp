/*
 * Answers the commands of the driver's start: versions, clock, initialisation, restart and
 * removal. The handlers count or record the requests in the startup state and take from it the
 * answers and faults a test has prepared. The clock is kept as an offset to the host's, so it runs
 * on between commands. An empty result means the command was not answered here.
 */
#include "tools/p5sim/startup_commands.h"

#include <ctime>

#include "tools/p5sim/register_model.h"

namespace P5Sim {

namespace {

constexpr uint32_t kClockFailureBit = 0x02;
constexpr uint32_t kCertificationFlag = 0x100;

// The host's wall clock read as UTC fields, like the driver reads it.
time_t hostWallClock() {
  // Local fields are turned back as if they were UTC, so 14:30 local becomes the second count of
  // 14:30 UTC. Both conversions of clock text use this scale, so their differences hold no zone
  // shift.
  const time_t now = std::time(nullptr);
  struct tm local {};
  localtime_r(&now, &local);
  return timegm(&local);
}

// DDMMYYHHMMSS of a wall-clock second count; -1 for a text that is not one.
time_t wallClockOf(const std::string& text) {
  if (text.size() != 12) return -1;
  for (char c : text) {
    if (c < '0' || c > '9') return -1;
  }
  const auto two = [&](size_t at) { return (text[at] - '0') * 10 + (text[at + 1] - '0'); };
  struct tm fields {};
  fields.tm_mday = two(0);
  // Months count from 0 and years from 1900 in struct tm, so 0324 becomes month 2 and year 124,
  // March 2024.
  fields.tm_mon = two(2) - 1;
  fields.tm_year = two(4) + 100;
  fields.tm_hour = two(6);
  fields.tm_min = two(8);
  fields.tm_sec = two(10);
  return timegm(&fields);
}

Reply versions(RegisterState& state) {
  StartupCommands& startup = state.startup;
  ++startup.versionReads;
  std::vector<Bytes> fields;
  for (const std::string& value : state.info.versions) fields.push_back(bytesOf(value));
  if (startup.deviceCode && !fields.empty()) fields[0] = bytesOf(std::to_string(*startup.deviceCode));
  // A zero code goes before a short answer, and one reply uses up only one of them. With one of
  // each planned, the first reply has code 0 and all fields, the second the usual code and fewer
  // fields.
  if (startup.zeroCodeAnswers > 0) {
    --startup.zeroCodeAnswers;
    if (!fields.empty()) fields[0] = bytesOf("0");
  } else if (startup.shortAnswers > 0) {
    --startup.shortAnswers;
    if (fields.size() > startup.shortAnswerFields) fields.resize(startup.shortAnswerFields);
  }
  return Reply::ok(fields);
}

}  // namespace

std::string hostClockText(long offset) {
  const time_t moment = hostWallClock() + offset;
  struct tm fields {};
  gmtime_r(&moment, &fields);
  // Twelve digits and the closing NUL fit.
  char text[16];
  std::strftime(text, sizeof text, "%d%m%y%H%M%S", &fields);
  return text;
}

// Replaces only the answer to a command starting with "22"; other commands come back unchanged.
Answer echoWithModel(const Bytes& command, int deviceCode) {
  if (command.size() < 2 || command[0] != '2' || command[1] != '2') return Answer{ResultCode::kSuccess, command};
  const std::string fields = std::to_string(deviceCode) + ";1300;5.8.100;5.8.1;5.8.2;5.8.0;";
  return Answer{ResultCode::kSuccess, bytesOf(fields)};
}

std::optional<Reply> answerStartup(RegisterState& state, const Command& command) {
  StartupCommands& startup = state.startup;
  const std::string& code = command.code;
  if (code == "22") return versions(state);
  if (code == "12" && startup.followHostClock) return Reply::ok({bytesOf(hostClockText(startup.lastOperationOffset))});
  // A faulty clock is not answered here, even when the host's clock is followed.
  if (code == "A1" && startup.followHostClock && !state.clock.faulty) {
    return Reply::ok({bytesOf(hostClockText(startup.clockOffset))});
  }
  if (code == "A2") {
    if (command.fields.empty()) return Reply::refused(ResultCode::kInvalidFormat);
    // Recorded before any check, so refused attempts are listed too.
    startup.clockSets.push_back(command.text(0));
    if (startup.clockSetRefusal) return Reply::refused(*startup.clockSetRefusal);
    const time_t set = wallClockOf(command.text(0));
    if (set < 0) return Reply::refused(ResultCode::kInvalidFormat);
    // Setting the clock an hour ahead stores 3600, and later reads stay an hour ahead of the host.
    startup.clockOffset = static_cast<long>(set - hostWallClock());
    state.clock.text = command.text(0);
    // A successful set clears the fault both in the clock and in the fatal status bits; a refused
    // one returns earlier and changes neither.
    state.clock.faulty = false;
    state.status.fatal &= ~kClockFailureBit;
    return Reply::ok();
  }
  if (code == "\x72\x88") {
    ++startup.mgmInits;
    return Reply::ok();
  }
  if (code == "\x72\x35") {
    ++startup.certificationRequests;
    state.status.otherFlags |= kCertificationFlag;
    return Reply::ok();
  }
  return std::nullopt;
}

std::optional<Reply> answerStartupSystem(RegisterState& state, const Command& command) {
  StartupCommands& startup = state.startup;
  const std::string& code = command.code;
  if (code == "\x2B\x22") {
    startup.powerOffs.push_back(command.fields);
    return Reply::ok();
  }
  if (code == "\x2B\x80") {
    startup.initialisations.push_back(command.fields);
    Reply reply = Reply::ok();
    if (startup.restartDelayMs) {
      // Nobody hears the register until it is back, so it may change now.
      ++startup.restarts;
      reply.restartAfterMs = *startup.restartDelayMs;
      // Later version reads then give the new code in their first field.
      if (startup.codeAfterRestart) startup.deviceCode = *startup.codeAfterRestart;
    }
    return reply;
  }
  if (code == "-1") {
    ++startup.removalStarts;
    return Reply::ok();
  }
  if (code == "-0") {
    // Each poll takes the next prepared state: with two of them, the third poll and those after it
    // get removalEnd.
    const size_t poll = static_cast<size_t>(startup.removalPolls++);
    return Reply::ok({bytesOf(poll < startup.removalStates.size() ? startup.removalStates[poll] : startup.removalEnd)});
  }
  if (code == "\x22\x31" && command.text(0) == "9") return Reply::ok({startup.uin});
  return std::nullopt;
}

}  // namespace P5Sim
