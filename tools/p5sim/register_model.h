// The simulated register's state and its answers to the commands the
// driver sends: one object of named records, each in a file of its own, so
// that later work adds records without reshaping the others. The default
// state is a registered register with a fiscal storage and a closed shift.
#pragma once

#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "tools/p5sim/cashier_record.h"
#include "tools/p5sim/cliche_store.h"
#include "tools/p5sim/command_layer.h"
#include "tools/p5sim/device_identity.h"
#include "tools/p5sim/document_model.h"
#include "tools/p5sim/driver_version_log.h"
#include "tools/p5sim/firmware_config.h"
#include "tools/p5sim/firmware_loading.h"
#include "tools/p5sim/fiscal_storage.h"
#include "tools/p5sim/fn_reports.h"
#include "tools/p5sim/info_commands.h"
#include "tools/p5sim/journal_search.h"
#include "tools/p5sim/keys_renewal.h"
#include "tools/p5sim/marking_commands.h"
#include "tools/p5sim/picture_memory.h"
#include "tools/p5sim/print_record.h"
#include "tools/p5sim/receipt_model.h"
#include "tools/p5sim/register_clock.h"
#include "tools/p5sim/registration_data.h"
#include "tools/p5sim/script_table.h"
#include "tools/p5sim/settings_groups.h"
#include "tools/p5sim/settings_pattern.h"
#include "tools/p5sim/startup_commands.h"
#include "tools/p5sim/status_word.h"
#include "tools/p5sim/system_info.h"
#include "tools/p5sim/tag_log.h"
#include "tools/p5sim/universal_counters.h"
#include "tools/p5sim/user_memory.h"

namespace P5Sim {

struct RegisterState {
  StatusWord status;
  DeviceIdentity identity;
  DriverVersionLog driverVersion;
  CashierRecord cashier;
  RegistrationData registration;
  TagLog tags;
  ScriptTable scripts;
  FiscalStorage fiscalStorage;
  RegisterClock clock;
  // What the register printed on its own: cliché parts ("PE").
  std::vector<int> clichePartsPrinted;
  // The register's reports about its storage and the exchanges.
  FnReports fnReports;
  // The information commands, the system channel's hardware questions and
  // the universal counters.
  InfoCommands info;
  SystemInfo systemInfo;
  UniversalCounters universalCounters;
  SettingsPattern settingsPattern;
  PrintRecord print;
  FirmwareConfig firmwareConfig;
  ClicheStore cliche;
  UserMemory userMemory;
  DocumentModel documents;
  // The journal's documents by number and GUID ("RR", "RQ").
  JournalSearch journalSearch;
  MarkingCommands markingCommands;
  KeysRenewal keysRenewal;
  PictureMemory pictures;
  ReceiptModel receipts;
  SettingsGroups settingsGroups;
  // Start-up, the clock and the service commands.
  StartupCommands startup;
  // The boot loader and the system channel's firmware loads.
  FirmwareLoading firmwareLoading;

  RegisterState();
};

// Answers the fiscal-channel commands of one part of the state, or nothing
// for a command it does not know. Runs under the model's lock.
using FiscalAnswerer = std::optional<Reply> (*)(RegisterState& state, const Command& command);

// Status, identity, cashier, tags, scripts and the storage pass-through.
std::optional<Reply> answerBasics(RegisterState& state, const Command& command);

class RegisterModel {
 public:
  RegisterModel() = default;
  RegisterModel(const RegisterModel&) = delete;
  RegisterModel& operator=(const RegisterModel&) = delete;

  // Answers the commands the layer's table does not name; the model must
  // outlive the layer's use of it.
  void attach(CommandLayer& layer);

  // Reads or changes the state under the model's lock: the register
  // answers on the link's thread while a test changes it.
  template <class Change>
  auto with(Change&& change) {
    std::lock_guard<std::mutex> lock(mutex_);
    return std::forward<Change>(change)(state_);
  }
  RegisterState state() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return state_;
  }

  // The answer to one command, or nothing for a command the model does
  // not know.
  std::optional<Reply> answer(int channel, const Command& command);

 private:
  std::optional<Reply> answerFiscal(const Command& command);

  mutable std::mutex mutex_;
  RegisterState state_;
};

}  // namespace P5Sim
