#include "tools/p5sim/register_model.h"

namespace P5Sim {

namespace {
constexpr uint8_t kPassThrough = '4';
constexpr uint8_t kRegistration = 1;
}  // namespace

RegisterState::RegisterState() {
  // The registration the storage made, consistent with "31", "32" and "34".
  fiscalStorage.registrations[kRegistration] = FnRegistrationResult{};
  fiscalStorage.setParameter(kRegistration, 1037, registration.registrationNumber);
  fiscalStorage.setParameter(kRegistration, 1018, registration.userVatin);
  fiscalStorage.setParameter(kRegistration, 1048, bytesOf("OOO Test"));
  fiscalStorage.setParameter(kRegistration, 1062, {0x01});
  fiscalStorage.setParameter(kRegistration, 1209, {0x04});
  // Format 1.2 keeps the conditions of use in one mask, four bytes as the
  // register sends it; none of them applies here, as the result block says.
  fiscalStorage.setParameter(kRegistration, 1290, {0x00, 0x00, 0x00, 0x00});
  // "23" with "0": the storage's serial number.
  fnReports.storageTexts["0"] = bytesOf(fiscalStorage.status.serial);
  // Machine number, settlement address and place, which every receipt repeats.
  fiscalStorage.setParameter(kRegistration, 1036, bytesOf("KASSA-1"));
  fiscalStorage.setParameter(kRegistration, 1009, bytesOf("g. Moskva, ul. Testovaya, d. 1"));
  fiscalStorage.setParameter(kRegistration, 1187, bytesOf("Magazin"));
  // The X and departments reports the register runs as its own scripts.
  scripts.answers["1004"] = Reply::ok();
  scripts.answers["1005"] = Reply::ok();
}

void RegisterModel::attach(CommandLayer& layer) {
  layer.setModel([this](int channel, const Command& command) { return answer(channel, command); });
  layer.setConnectionModel([this] {
    std::lock_guard<std::mutex> lock(mutex_);
    interruptOpenReport(state_);
  });
}

std::optional<Reply> RegisterModel::answer(int channel, const Command& command) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (channel == kFiscalChannel) return answerFiscal(command);
  if (channel == kSystemChannel && command.code == "!a") {
    if (command.fields.empty()) return Reply::refused(ResultCode::kInvalidFormat);
    state_.driverVersion.announced.push_back(command.fields[0]);
    return Reply::ok();
  }
  if (channel == kSystemChannel) {
    if (auto reply = answerStartupSystem(state_, command)) return reply;
    if (auto reply = answerFirmwareSystem(state_, command)) return reply;
    if (auto reply = answerSystemInfo(state_.systemInfo, command)) return reply;
    if (auto reply = answerPrintSystem(state_, command)) return reply;
  }
  return answerSettingsGroups(state_.settingsGroups, channel, command);
}

std::optional<Reply> RegisterModel::answerFiscal(const Command& command) {
  // Each record of the state answers its own commands; the first that
  // knows the command answers it.
  static constexpr FiscalAnswerer kAnswerers[] = {
      answerStartup,     // first: it answers "22" and the clock when a test chose to
      answerPictures,    // before the information commands: a "C3" naming a slot is the picture memory's
      answerInfo,        // before the user memory: it serves the registers script "1002" reads
      answerReceipts,    // before the script table: it runs the cash script "1003"
      answerUserMemory,  // before the script table: it keeps the data scripts' values
      answerBasics,     answerFnReports,   answerUniversalCounters, answerSettingsPattern, answerPrinting,
      answerDocuments,  answerKeysRenewal, answerMarking,           answerJournalSearch,   answerSettingsReset,
  };
  for (FiscalAnswerer answerer : kAnswerers) {
    if (auto reply = answerer(state_, command)) return reply;
  }
  return std::nullopt;
}

std::optional<Reply> answerBasics(RegisterState& state_, const Command& command) {
  const std::string& code = command.code;
  if (static_cast<uint8_t>(code[0]) == kPassThrough) {
    if (command.fields.size() > 1) return Reply::refused(ResultCode::kInvalidFormat);
    return state_.fiscalStorage.run(static_cast<uint8_t>(code[1]), command.field(0));
  }
  if (code == "01") return Reply::ok(state_.status.fields());
  if (code == "21") return Reply::ok(state_.identity.fields());
  if (code == "31") return Reply::ok(state_.registration.identityFields());
  if (code == "32") return Reply::ok(state_.registration.countFields());
  if (code == "34") return Reply::ok(state_.registration.ffdFields());
  if (code == "B1") {
    if (command.fields.empty()) return Reply::refused(ResultCode::kInvalidFormat);
    state_.cashier.name = command.field(0);
    state_.cashier.vatin = command.field(1);
    ++state_.cashier.logins;
    state_.status.operatorRegistered = true;
    return Reply::ok();
  }
  if (code == "aA" || code == "bS") {
    if (command.fields.size() < 2) return Reply::refused(ResultCode::kInvalidFormat);
    if (code == "aA") {
      if (const auto refusal = state_.tags.refusalOf(command.fields[1])) return Reply::refused(*refusal);
    }
    auto& log = code == "aA" ? state_.tags.document : state_.tags.salesNotice;
    log.push_back({command.fields[0], command.fields[1]});
    return Reply::ok();
  }
  if (code == "Q2") return state_.scripts.run(command);
  if (code == "A1") {
    if (state_.clock.faulty) return Reply::refused(ResultCode::kClockFault);
    return Reply::ok({bytesOf(state_.clock.text)});
  }
  if (code == "PE") {
    if (command.fields.empty()) return Reply::refused(ResultCode::kInvalidFormat);
    const std::string part(command.fields[0].begin(), command.fields[0].end());
    if (part != "1" && part != "2") return Reply::refused(ResultCode::kInvalidFormat);
    state_.clichePartsPrinted.push_back(part == "1" ? 1 : 2);
    return Reply::ok();
  }
  return std::nullopt;
}

}  // namespace P5Sim
