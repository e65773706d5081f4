// The fiscal storage's counters per receipt type: one fixed-layout answer
// each, served as one record per receipt type. An answer shorter than its
// layout ends the reading with error 6 rather than reading past it.
#include "driver/capi/libplix10.h"
#include "driver/protocol5/link/quen50_fiscal_printer.h"
#include "driver/protocol5/queries/fn_answer_reader.h"
#include "driver/protocol5/queries/quen50_record_readers.h"

namespace Plix10::FiscalPrinter::Quen {

namespace {

constexpr int kSumWidth = 6;
// Blocks 0 to 3 of every answer, in the order the records are served.
constexpr int32_t kReceiptTypes[] = {1, 2, 4, 5};
// Must match the length of kReceiptTypes, which the readers index by block without a check.
constexpr int kBlocks = 4;

// Sums are held in hundredths, so a stored 12345 becomes 123.45.
Utils::Number sumAt(const Utils::CmdBuf& answer, int offset) {
  return Utils::Number(FnAnswer::unsignedAt(answer, offset, kSumWidth)) / Utils::Number(100);
}

int32_t countAt(const Utils::CmdBuf& answer, int offset) {
  return static_cast<int32_t>(FnAnswer::u32At(answer, offset));
}

// Where an answer keeps its totals. The answers with shift totals are the
// ones asked for by counters type.
struct CountersLayout {
  uint8_t command;
  uint32_t answerSize;
  int shiftAt;
  int receiptsAt;
  int correctionsAt;
};

// The null pointer argument only selects the overload by record type and is never dereferenced.
// Each size is the end of the last block: 314 + 4 * 10 = 354, 26 + 4 * 4 = 42 and 4 + 4 * 10 = 44.
// The zero shift and corrections offsets of the last layout mean nothing unless kShiftTotals is
// set.
constexpr CountersLayout layoutOf(const FnSumCounters*) { return {0x36, 354, 0, 2, 310}; }
constexpr CountersLayout layoutOf(const FnQuantityCounters*) { return {0x37, 42, 0, 2, 22}; }
constexpr CountersLayout layoutOf(const FnUnsentCounters*) { return {0x39, 44, 0, 0, 0}; }

}  // namespace

template <>
FnSumCounters Quen50FnSumCountersReport::readCounters(const Utils::CmdBuf& answer, int block) {
  // A block is a 4-byte count, the 6-byte receipts sum, five payment sums from 10 and six tax sums
  // from 40, which makes 76. Four blocks from 6 end at 310, where the corrections total takes 4
  // bytes before the correction blocks at 314.
  constexpr int kBlockStart = 6, kBlockSize = 76, kCorrectionsStart = 314, kCorrectionSize = 10;
  const int at = kBlockStart + kBlockSize * block;
  FnSumCounters counters;
  counters.receiptType = kReceiptTypes[block];
  counters.receiptsCount = countAt(answer, at);
  counters.receiptsSum = sumAt(answer, at + 4);
  // The array order is the order of the sums in the answer; swapping entries would misfile amounts
  // without any error.
  Utils::Number* payments[] = {&counters.cashSum, &counters.electronicallySum, &counters.prepaidSum,
                               &counters.creditSum, &counters.otherSum};
  for (int i = 0; i < 5; ++i) *payments[i] = sumAt(answer, at + 10 + kSumWidth * i);
  Utils::Number* taxes[] = {&counters.vat20Sum,  &counters.vat120Sum, &counters.vat10Sum,
                            &counters.vat110Sum, &counters.vat0Sum,   &counters.noVatSum};
  for (int i = 0; i < 6; ++i) *taxes[i] = sumAt(answer, at + 40 + kSumWidth * i);
  const int correctionAt = kCorrectionsStart + kCorrectionSize * block;
  counters.correctionsCount = countAt(answer, correctionAt);
  counters.correctionsSum = sumAt(answer, correctionAt + 4);
  return counters;
}

template <>
FnQuantityCounters Quen50FnQuantityCountersReport::readCounters(const Utils::CmdBuf& answer, int block) {
  FnQuantityCounters counters;
  counters.receiptType = kReceiptTypes[block];
  // Block 3 reads receipts at 18 and corrections at 38, the last 4 bytes of the 42.
  counters.receiptsCount = countAt(answer, 6 + 4 * block);
  counters.correctionsCount = countAt(answer, 26 + 4 * block);
  return counters;
}

template <>
FnUnsentCounters Quen50FnUnsentCountersReport::readCounters(const Utils::CmdBuf& answer, int block) {
  FnUnsentCounters counters;
  counters.receiptType = kReceiptTypes[block];
  counters.receiptsCount = countAt(answer, 4 + 10 * block);
  counters.receiptsSum = sumAt(answer, 8 + 10 * block);
  return counters;
}

template <class Record>
void Quen50FnCountersReport<Record>::readAll() {
  constexpr CountersLayout layout = layoutOf(static_cast<const Record*>(nullptr));
  Utils::CmdBuf request;
  // A plain if, so its body compiles for every record type, and countersType() must exist even
  // where the flag is false.
  if (Record::kShiftTotals) request.push_back(static_cast<uint8_t>(this->countersType()));
  const Utils::CmdBuf answer = device_->runFNCommand(layout.command, request);
  // This one check covers all the fixed offsets read below. It comes before any assignment, so a
  // short answer leaves the earlier totals and records as they were; a longer one is accepted and
  // its tail ignored.
  if (answer.size() < layout.answerSize) throw Utils::Exception(LIBPLIX_ERROR_INTERNAL, L"");
  this->totals_.receiptsCount = countAt(answer, layout.receiptsAt);
  if (Record::kShiftTotals) {
    this->totals_.shiftNumber = static_cast<int32_t>(FnAnswer::u16At(answer, layout.shiftAt));
    this->totals_.correctionsCount = countAt(answer, layout.correctionsAt);
  }
  this->records_.clear();
  for (int block = 0; block < kBlocks; ++block) this->records_.push_back(readCounters(answer, block));
}

// readAll is defined in this source file, so a further record type needs its own line here, as
// well as a layoutOf overload and a readCounters specialization.
template class Quen50FnCountersReport<FnSumCounters>;
template class Quen50FnCountersReport<FnQuantityCounters>;
template class Quen50FnCountersReport<FnUnsentCounters>;

}  // namespace Plix10::FiscalPrinter::Quen
