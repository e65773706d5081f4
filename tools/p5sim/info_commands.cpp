#include "tools/p5sim/info_commands.h"

#include <algorithm>

#include "tools/p5sim/register_model.h"

namespace P5Sim {

namespace {

constexpr const char kReadRegisterScript[] = "1002";

std::vector<Bytes> texts(const std::vector<std::string>& values) {
  std::vector<Bytes> fields;
  for (const std::string& value : values) fields.push_back(bytesOf(value));
  return fields;
}

Bytes decimal(uint64_t value) { return bytesOf(std::to_string(value)); }

bool isReceipt(const FnDocument& document) { return document.type == 3 || document.type == 31; }

// "11" follows the documents the storage holds: the shift of the last
// document, its number, and the receipts of that shift.
Reply counters(const RegisterState& state) {
  const FiscalStorage& storage = state.fiscalStorage;
  uint32_t shift = storage.shift.number;
  for (const FnDocument& document : storage.documents) shift = std::max<uint32_t>(shift, document.shiftNumber);
  const auto receipts = std::count_if(storage.documents.begin(), storage.documents.end(),
                                      [&](const FnDocument& d) { return isReceipt(d) && d.shiftNumber == shift; });
  return Reply::ok(
      {decimal(shift), decimal(storage.status.lastDocumentNumber), decimal(static_cast<uint64_t>(receipts))});
}

Reply byGroup(const std::map<std::string, std::vector<std::string>>& table, const Command& command) {
  const auto found = table.find(command.text(0));
  if (found == table.end()) return Reply::refused(ResultCode::kInvalidFormat);
  return Reply::ok(texts(found->second));
}

// Script "1002" with a parameter record: the register number, little
// endian, and an empty value. The registers' values are these; values
// scripts stored under other numbers are the user memory's. A test that set its own answer for the
// script in the script table gets that one.
std::optional<Reply> readRegister(const RegisterState& state, const Command& command) {
  const InfoCommands& info = state.info;
  if (state.scripts.answers.count(kReadRegisterScript) != 0) return std::nullopt;
  if (command.text(0) != kReadRegisterScript || command.fields.size() < 2 || command.fields[1].size() < 2) {
    return std::nullopt;
  }
  const Bytes& record = command.fields[1];
  const auto number = static_cast<uint16_t>(record[0] | (record[1] << 8));
  // A value a script stored ("1001") is the user memory's to answer.
  if (state.userMemory.scriptValues.count(number) != 0) return std::nullopt;
  if (const auto drawer = drawerRegister(state.receipts, number)) return Reply::ok({bytesOf(*drawer)});
  const auto found = info.registers.find(number);
  if (found == info.registers.end()) return std::nullopt;
  return Reply::ok({bytesOf(found->second)});
}

}  // namespace

InfoCommands::InfoCommands() {
  for (const char* group : {"1", "2", "3", "4", "9", "10", "11", "12"}) {
    shiftCounters[group] = {"0", "0", "0", "0", "0", "0"};
  }
  shiftCounters["8"] = {"0", "0"};
  for (const char* group : {"1", "2", "3", "4"}) shiftTaxSums[group] = std::vector<std::string>(12, "0");
  for (uint16_t kind = 0; kind < 4; ++kind) {
    registers[kind] = "0";
    for (uint16_t slot = 0; slot < 5; ++slot) {
      registers[static_cast<uint16_t>(0x100 | (kind << 4) | slot)] = "0";
      registers[static_cast<uint16_t>(0x200 | (kind << 4) | slot)] = "0";
    }
  }
}

std::optional<Reply> answerInfo(RegisterState& state, const Command& command) {
  const InfoCommands& info = state.info;
  const std::string& code = command.code;
  if (code == "02") {
    std::vector<Bytes> fields{decimal(info.printerStatus)};
    if (info.printerStatusHigh) fields.push_back(decimal(*info.printerStatusHigh));
    return Reply::ok(fields);
  }
  if (code == "11") return counters(state);
  if (code == "13") return Reply::ok(texts(info.receiptSums));
  if (code == "14") return byGroup(info.shiftCounters, command);
  if (code == "15") return byGroup(info.shiftTaxSums, command);
  if (code == "16") return Reply::ok(texts(info.receiptTaxSums));
  if (code == "17") return Reply::ok({bytesOf(info.shiftOpenedAt)});
  if (code == "22") return Reply::ok(texts(info.versions));
  if (code == "r1") return Reply::ok(texts(info.resources));
  if (code == "C3") return Reply::ok({decimal(info.picturesArray)});
  if (code == "Q4") {
    const auto script = command.number(0);
    if (!script) return Reply::refused(ResultCode::kInvalidFormat);
    const auto found = info.scripts.find(static_cast<uint32_t>(*script));
    // The list is read by index: past its end the register refuses the
    // index as it refuses a field it cannot take.
    if (found == info.scripts.end()) return Reply::refused(ResultCode::kInvalidFormat);
    return Reply::ok(found->second);
  }
  if (code == "35") return Reply::ok(texts(info.requisites));
  if (code == "Q2") return readRegister(state, command);
  return std::nullopt;
}

}  // namespace P5Sim
