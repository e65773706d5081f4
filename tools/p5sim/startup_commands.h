// What the register answers during the driver's start-up and service work:
// "22" with a chosen device code (and, for fault tests, first answers with
// code "0" or cut short), the clock on the host's wall clock plus an offset
// ("12", "A1", "A2"), the service commands (switch off, initialise, MGM,
// certification mode), the Bluetooth removal ("-1", "-0") and the UIN.
// Every command is recorded with its fields.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/p5sim/command_layer.h"
#include "tools/p5sim/register.h"

namespace P5Sim {

struct RegisterState;

struct StartupCommands {
  // "22": the answer of the information record with these changes.
  std::optional<int> deviceCode;  // field 0; none: the record's own
  int zeroCodeAnswers = 0;        // this many first answers say "0"
  int shortAnswers = 0;           // this many answers (after those) are cut
  size_t shortAnswerFields = 5;   // ... to this many fields
  int versionReads = 0;

  // The clock follows the host's local wall clock once set so: "A1" and
  // "12" answer it plus their offsets, "A2" moves the register's offset.
  bool followHostClock = false;
  long clockOffset = 0;                     // seconds, register minus host
  long lastOperationOffset = -3600;         // "12": the last fiscal operation
  std::optional<uint16_t> clockSetRefusal;  // "A2" answers this code
  std::vector<std::string> clockSets;       // every "A2" text

  // Service commands, each with its fields.
  std::vector<std::vector<Bytes>> powerOffs;        // system 0x2B 0x22
  std::vector<std::vector<Bytes>> initialisations;  // system 0x2B 0x80
  // 0x2B 0x80 restarts the register: the connection drops and it is silent
  // this many ms, then back (as another model when `codeAfterRestart`).
  std::optional<int> restartDelayMs;
  std::optional<int> codeAfterRestart;
  int restarts = 0;
  int mgmInits = 0;               // fiscal 0x72 0x88
  int certificationRequests = 0;  // fiscal 0x72 0x35
  // The Bluetooth removal: "-0" answers these in turn, then `removalEnd`.
  int removalStarts = 0;
  int removalPolls = 0;
  std::vector<std::string> removalStates;
  std::string removalEnd = "0";

  Bytes uin = bytesOf("UIN-0042");
};

// Fiscal commands of the record; runs before the information commands.
std::optional<Reply> answerStartup(RegisterState& state, const Command& command);
// System commands of the record.
std::optional<Reply> answerStartupSystem(RegisterState& state, const Command& command);

// A register that echoes every command as its answer, except that "22"
// names a known model, so that a start-up with the automatic model finds one.
Answer echoWithModel(const Bytes& command, int deviceCode = 69);

// The host's local wall clock as a register writes it, DDMMYYHHMMSS,
// moved by `offset` seconds.
std::string hostClockText(long offset);

}  // namespace P5Sim
