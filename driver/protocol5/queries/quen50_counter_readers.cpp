// The fiscal storage's counters per receipt type: one fixed-layout answer
// each, served as one record per receipt type. An answer shorter than its
// layout ends the reading with error 6 rather than reading past it.
#include "driver/protocol5/link/quen50_fiscal_printer.h"
#include "driver/protocol5/queries/fn_answer_reader.h"
#include "driver/protocol5/queries/quen50_record_readers.h"

namespace Plix10::FiscalPrinter::Quen {

namespace {

constexpr int kInternalError = 6;
constexpr uint8_t kSumCounters = 0x36;
constexpr uint8_t kQuantityCounters = 0x37;
constexpr uint8_t kUnsentCounters = 0x39;
constexpr int kSumWidth = 6;
// Blocks 0 to 3 of every answer, in the order the records are served.
constexpr int32_t kReceiptTypes[] = {1, 2, 4, 5};
constexpr int kBlocks = 4;

Utils::Number sumAt(const Utils::CmdBuf& answer, int offset) {
  return Utils::Number(FnAnswer::unsignedAt(answer, offset, kSumWidth)) / Utils::Number(100);
}

int32_t countAt(const Utils::CmdBuf& answer, int offset) { return static_cast<int32_t>(FnAnswer::u32At(answer, offset)); }

Utils::CmdBuf readAnswer(Quen50FiscalPrinter& device, uint8_t command, const Utils::CmdBuf& data, uint32_t size) {
  Utils::CmdBuf answer = device.runFNCommand(command, data);
  if (answer.size() < size) throw Utils::Exception(kInternalError, L"");
  return answer;
}

Utils::CmdBuf countersTypeByte(int32_t countersType) {
  const uint8_t type = static_cast<uint8_t>(countersType);
  return Utils::CmdBuf(&type, 1);
}

}  // namespace

FnSumCountersReport::CountersByReceiptType Quen50FnSumCountersReport::readCounters(const Utils::CmdBuf& answer,
                                                                                   int block) {
  constexpr int kBlockStart = 6, kBlockSize = 76, kCorrectionsStart = 314, kCorrectionSize = 10;
  const int at = kBlockStart + kBlockSize * block;
  CountersByReceiptType counters;
  counters.receiptType = kReceiptTypes[block];
  counters.receiptsCount = countAt(answer, at);
  counters.receiptsSum = sumAt(answer, at + 4);
  Utils::Number* payments[] = {&counters.cashSum, &counters.electronicallySum, &counters.prepaidSum,
                               &counters.creditSum, &counters.otherSum};
  for (int i = 0; i < 5; ++i) *payments[i] = sumAt(answer, at + 10 + kSumWidth * i);
  Utils::Number* taxes[] = {&counters.vat20Sum, &counters.vat120Sum, &counters.vat10Sum,
                            &counters.vat110Sum, &counters.vat0Sum,   &counters.noVatSum};
  for (int i = 0; i < 6; ++i) *taxes[i] = sumAt(answer, at + 40 + kSumWidth * i);
  const int correctionAt = kCorrectionsStart + kCorrectionSize * block;
  counters.correctionsCount = countAt(answer, correctionAt);
  counters.correctionsSum = sumAt(answer, correctionAt + 4);
  return counters;
}

void Quen50FnSumCountersReport::readAll() {
  const Utils::CmdBuf answer = readAnswer(*device_, kSumCounters, countersTypeByte(countersType()), kAnswerSize);
  shiftNumber_ = static_cast<int32_t>(FnAnswer::u16At(answer, 0));
  receiptsCount_ = countAt(answer, 2);
  correctionsCount_ = countAt(answer, 310);
  records_.clear();
  for (int block = 0; block < kBlocks; ++block) records_.push_back(readCounters(answer, block));
}

FnReceiptsCountReport::CountersByReceiptType Quen50FnQuantityCountersReport::readCounters(
    const Utils::CmdBuf& answer, int block) {
  CountersByReceiptType counters;
  counters.receiptType = kReceiptTypes[block];
  counters.receiptsCount = countAt(answer, 6 + 4 * block);
  counters.correctionsCount = countAt(answer, 26 + 4 * block);
  return counters;
}

void Quen50FnQuantityCountersReport::readAll() {
  const Utils::CmdBuf answer =
      readAnswer(*device_, kQuantityCounters, countersTypeByte(countersType()), kAnswerSize);
  shiftNumber_ = static_cast<int32_t>(FnAnswer::u16At(answer, 0));
  receiptsCount_ = countAt(answer, 2);
  correctionsCount_ = countAt(answer, 22);
  records_.clear();
  for (int block = 0; block < kBlocks; ++block) records_.push_back(readCounters(answer, block));
}

FnUnsentCountersReport::CountersByReceiptType Quen50FnUnsentCountersReport::readCounters(
    const Utils::CmdBuf& answer, int block) {
  CountersByReceiptType counters;
  counters.receiptType = kReceiptTypes[block];
  counters.receiptsCount = countAt(answer, 4 + 10 * block);
  counters.receiptsSum = sumAt(answer, 8 + 10 * block);
  return counters;
}

void Quen50FnUnsentCountersReport::readAll() {
  const Utils::CmdBuf answer = readAnswer(*device_, kUnsentCounters, Utils::CmdBuf(), kAnswerSize);
  receiptsCount_ = countAt(answer, 0);
  records_.clear();
  for (int block = 0; block < kBlocks; ++block) records_.push_back(readCounters(answer, block));
}

}  // namespace Plix10::FiscalPrinter::Quen
