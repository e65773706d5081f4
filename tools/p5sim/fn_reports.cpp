/*
 * Answers text queries about the fiscal storage by matching the command code against a fixed list.
 * Most replies are field lists held in the state's FnReports; "12" may be derived from the stored
 * documents, and "23" is a lookup by key. An unmatched code gives no value, which differs from a
 * refusal.
 */
#include "tools/p5sim/fn_reports.h"

#include <cstdio>

#include "tools/p5sim/register_model.h"

namespace P5Sim {

namespace {

std::vector<Bytes> lastDocumentFields(const RegisterState& state) {
  if (!state.fnReports.lastDocument.empty()) return state.fnReports.lastDocument;
  const FiscalStorage& storage = state.fiscalStorage;
  if (storage.documents.empty()) return {bytesOf(dateTimeText(storage.status.lastDocumentDateTime)), bytesOf("0")};
  const FnDocument& last = storage.documents.back();
  char sign[16];
  // Ten digits hold the largest 32-bit sign, 4294967295; smaller ones are padded with zeros, so
  // 0x11223344 becomes 0287454020.
  std::snprintf(sign, sizeof sign, "%010u", last.fiscalSign);
  return {bytesOf(dateTimeText(last.dateTime)), bytesOf(sign)};
}

}  // namespace

std::optional<Reply> answerFnReports(RegisterState& state, const Command& command) {
  const FnReports& reports = state.fnReports;
  const std::string& code = command.code;
  if (code == "05") return Reply::ok(reports.operatorErrors);
  if (code == "06") return Reply::ok(reports.markingExchange);
  if (code == "07") return Reply::ok(reports.markingErrors);
  if (code == "08") return Reply::ok(reports.keysDates);
  if (code == "12") return Reply::ok(lastDocumentFields(state));
  if (code == "33") return Reply::ok(reports.validity);
  if (code == "U0") return Reply::ok(reports.markingMode);
  if (code == "U1") return Reply::ok(reports.markingInCash);
  if (code == "U2") return Reply::ok(reports.markingTimes);
  if (code == "U3") return Reply::ok(reports.notices);
  if (code == "23") {
    const Bytes key = command.field(0);
    const auto found = reports.storageTexts.find(std::string(key.begin(), key.end()));
    // An unknown key is refused, not passed on, because the command itself is handled here.
    if (found == reports.storageTexts.end()) return Reply::refused(ResultCode::kInvalidFormat);
    return Reply::ok({found->second});
  }
  return std::nullopt;
}

}  // namespace P5Sim
