// The TLV lists of one stored document and of one registration: the
// storage hands the records out piece by piece until it has no more.
#include <algorithm>
#include <chrono>
#include <thread>

#include "driver/capi/libplix10.h"
#include "driver/protocol5/link/quen50_fiscal_printer.h"
#include "driver/protocol5/queries/fn_answer_reader.h"
#include "driver/protocol5/queries/quen50_record_readers.h"

namespace Plix10::FiscalPrinter::Quen {

namespace {

constexpr int kFnNoMoreData = 123;
constexpr int kFnQueryInterrupted = 178;
constexpr uint8_t kDocumentTLVStart = 0x45;
constexpr uint8_t kDocumentTLVPiece = 0x46;
constexpr uint8_t kRegistrationParameter = 0x44;
constexpr uint8_t kRegistrationTLVPiece = 0x47;

void tlvReaderSleepFor(int milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

// Appends the storage's pieces until it reports no more data. A storage
// that keeps answering past `maxBytes`, or once `piecesLeft` is spent, ends
// the reading with `overflowError`; `piecesLeft` counts down across calls.
Utils::CmdBuf readPieces(Quen50FiscalPrinter& device, uint8_t command, size_t maxBytes, int& piecesLeft,
                         int overflowError) {
  Utils::CmdBuf buffer;
  for (;;) {
    if (piecesLeft <= 0) throw Utils::Exception(overflowError, L"");
    --piecesLeft;
    Utils::CmdBuf answer;
    try {
      answer = device.runFNCommand(command, Utils::CmdBuf());
    } catch (const Utils::Exception& e) {
      if (e.code() == kFnNoMoreData) return buffer;
      throw;
    }
    buffer.append(answer);
    if (buffer.size() > maxBytes) throw Utils::Exception(overflowError, L"");
  }
}

}  // namespace

void Quen50DocumentTLVSReport::readAll() {
  const Quen50FiscalPrinter::Sleep pause = device_->sleep() ? device_->sleep() : tlvReaderSleepFor;
  // The attempts share one budget of pieces: a storage that hands out tiny
  // pieces without end would otherwise cost five full budgets of exchanges,
  // minutes on a real line, before the caller hears of it.
  int piecesLeft = RecordLimits::kMaxFnPieces;
  for (int attempt = 1;; ++attempt) {
    try {
      doReadAll(piecesLeft);
      return;
    } catch (const Utils::Exception& e) {
      if (e.code() != kFnQueryInterrupted) throw;
      if (attempt >= kAttempts || piecesLeft <= 0) throw Utils::Exception(kFnQueryInterrupted, L"");
    }
    pause(kPauseMs);
  }
}

void Quen50DocumentTLVSReport::doReadAll(int& piecesLeft) {
  const Utils::CmdBuf header =
      device_->runFNCommand(kDocumentTLVStart, FnAnswer::documentNumberBytes(static_cast<uint32_t>(documentNumber())));
  documentType_ = static_cast<int32_t>(FnAnswer::u16At(header, 0));
  documentSize_ = static_cast<uint16_t>(FnAnswer::u16At(header, 2));
  // The storage stops once it has handed out the declared size; one that
  // goes on is answering something else, which the size check refuses.
  const Utils::CmdBuf body =
      readPieces(*device_, kDocumentTLVPiece, std::min<size_t>(documentSize_, RecordLimits::kMaxFnDocumentBytes),
                 piecesLeft, kFnQueryInterrupted);
  if (body.size() != documentSize_) throw Utils::Exception(kFnQueryInterrupted, L"");
  tlvs_ = Utils::TLV::decode(body);
  rewind();
}

void Quen50RegistrationTLVSReport::readAll() {
  const uint8_t request[] = {static_cast<uint8_t>(registrationNumber() & 0xFF), 0xFF, 0xFF};
  device_->runFNCommand(kRegistrationParameter, Utils::CmdBuf(request, sizeof(request)));
  int piecesLeft = RecordLimits::kMaxFnPieces;
  const Utils::CmdBuf body = readPieces(*device_, kRegistrationTLVPiece, RecordLimits::kMaxFnDocumentBytes, piecesLeft,
                                        LIBPLIX_ERROR_INTERNAL);
  tlvs_ = Utils::TLV::decode(body);
  rewind();
}

}  // namespace Plix10::FiscalPrinter::Quen
