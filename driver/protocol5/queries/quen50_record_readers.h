// The record readers of this device family: each reads its whole list from
// the register once, when the list begins, into the record store of its
// base, which then hands the records out without further traffic.
#pragma once

#include <cstdint>
#include <string>

#include "driver/frame/record_reports.h"
#include "driver/params/properties.h"
#include "driver/utils/cmd_buf.h"

namespace Plix10::FiscalPrinter::Quen {

class Quen50FiscalPrinter;

// Bounds on what a register may feed a reading loop: far above anything a
// real register sends, so that a register that never ends its data cannot
// make the driver grow without limit. A fiscal document holds at most
// 30720 bytes.
namespace RecordLimits {
inline constexpr size_t kMaxFnDocumentBytes = 30720;
inline constexpr int kMaxFnPieces = 4096;
inline constexpr int kMaxScripts = 1024;
inline constexpr size_t kMaxFirmwareBytes = 64u * 1024u * 1024u;
}  // namespace RecordLimits

class Quen50DocumentTLVSReport : public DocumentTLVSReport {
 public:
  static constexpr int kAttempts = 5;
  static constexpr int kPauseMs = 200;
  Quen50DocumentTLVSReport(Quen50FiscalPrinter* device, int32_t documentNumber)
      : DocumentTLVSReport(documentNumber), device_(device) {}

 protected:
  int32_t documentType() override { return documentType_; }
  uint16_t documentSize() override { return documentSize_; }
  void readAll() override;

 private:
  // One attempt; spends pieces of the budget that the attempts share.
  void doReadAll(int& piecesLeft);
  Quen50FiscalPrinter* device_;
  int32_t documentType_ = 0;
  uint16_t documentSize_ = 0;
};

class Quen50RegistrationTLVSReport : public RegistrationTLVSReport {
 public:
  Quen50RegistrationTLVSReport(Quen50FiscalPrinter* device, int32_t registrationNumber)
      : RegistrationTLVSReport(registrationNumber), device_(device) {}

 protected:
  void readAll() override;

 private:
  Quen50FiscalPrinter* device_;
};

// One counters answer of the fiscal storage ("36", "37" or "39"), read whole
// and decoded by the layout of its record type.
template <class Record>
class Quen50FnCountersReport : public FnCountersReport<Record> {
 public:
  explicit Quen50FnCountersReport(Quen50FiscalPrinter* device, int32_t countersType = 0)
      : FnCountersReport<Record>(countersType), device_(device) {}
  static Record readCounters(const Utils::CmdBuf& answer, int block);

 protected:
  void readAll() override;

 private:
  Quen50FiscalPrinter* device_;
};

using Quen50FnSumCountersReport = Quen50FnCountersReport<FnSumCounters>;
using Quen50FnQuantityCountersReport = Quen50FnCountersReport<FnQuantityCounters>;
using Quen50FnUnsentCountersReport = Quen50FnCountersReport<FnUnsentCounters>;

class Quen50RunCommandReport : public RunCommandReport {
 public:
  Quen50RunCommandReport(Quen50FiscalPrinter* device, int32_t subsystem, int32_t group, int32_t command,
                         const Utils::Properties& inParams, int timeout, bool noAnswer)
      : RunCommandReport(subsystem, group, command, inParams),
        device_(device),
        timeout_(timeout),
        noAnswer_(noAnswer) {}

 protected:
  void readAll() override;
  void throwError(int32_t code) override;

 private:
  Quen50FiscalPrinter* device_;
  int timeout_;
  bool noAnswer_;
};

class Quen50UserScriptReport : public UserScriptReport {
 public:
  static constexpr int kTimeoutMs = 300000;
  Quen50UserScriptReport(Quen50FiscalPrinter* device, const std::string& id, const Utils::CmdBuf& params)
      : UserScriptReport(id, params), device_(device) {}

 protected:
  void readAll() override;

 private:
  Quen50FiscalPrinter* device_;
};

class Quen50ScriptsInfoReport : public ScriptsInfoReport {
 public:
  explicit Quen50ScriptsInfoReport(Quen50FiscalPrinter* device) : device_(device) {}

 protected:
  void readAll() override;

 private:
  Quen50FiscalPrinter* device_;
};

class Quen50DownloadFirmwareReport : public DownloadFirmwareReport {
 public:
  static constexpr uint32_t kBlockSize = 256;
  Quen50DownloadFirmwareReport(Quen50FiscalPrinter* device, uint32_t chunkSize)
      : DownloadFirmwareReport(chunkSize), device_(device) {}

 protected:
  void readAll() override;

 private:
  Utils::CmdBuf readBlock(uint32_t offset, uint32_t length);
  Quen50FiscalPrinter* device_;
};

}  // namespace Plix10::FiscalPrinter::Quen
