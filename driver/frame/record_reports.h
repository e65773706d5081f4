// The bases of the record reports. Each keeps its records and hands them
// out; a device-specific subclass fills them in the hooks (readAll, ...).
// After the last record every nextRecord fails with error 30 and changes
// nothing, so a caller may keep asking until it sees it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "driver/frame/abstract_report.h"
#include "driver/params/properties.h"
#include "driver/utils/cmd_buf.h"
#include "driver/utils/number.h"
#include "driver/utils/tlv.h"

namespace Plix10::FiscalPrinter {

class FiscalPrinter;

// Error 30, "Нет больше данных" by its default text.
[[noreturn]] void throwNoMoreData();

// The walk shared by the three TLV reports: one record per TLV, described
// from the tag table.
class TLVRecords {
 protected:
  void rewind() { position_ = 0; }
  void nextTLV(Utils::Properties& output);
  void clearTLVs() {
    tlvs_.clear();
    position_ = 0;
  }
  std::vector<Utils::TLV> tlvs_;
  size_t position_ = 0;
};

class DocumentTLVSReport : public AbstractReport, protected TLVRecords {
 public:
  explicit DocumentTLVSReport(int32_t documentNumber) : documentNumber_(documentNumber) {}
  void beginReport(Utils::Properties& output) override;
  void nextRecord(Utils::Properties& output) override { nextTLV(output); }
  void endReport() override { clearTLVs(); }
  int32_t documentNumber() const { return documentNumber_; }

 protected:
  virtual int32_t documentType() = 0;
  virtual uint16_t documentSize() = 0;
  // Fills tlvs_ in document order.
  virtual void readAll() = 0;

 private:
  int32_t documentNumber_;
};

class RegistrationTLVSReport : public AbstractReport, protected TLVRecords {
 public:
  explicit RegistrationTLVSReport(int32_t registrationNumber) : registrationNumber_(registrationNumber) {}
  void beginReport(Utils::Properties& output) override;
  void nextRecord(Utils::Properties& output) override { nextTLV(output); }
  void endReport() override { clearTLVs(); }
  int32_t registrationNumber() const { return registrationNumber_; }

 protected:
  virtual void readAll() = 0;

 private:
  int32_t registrationNumber_;
};

// The parts of a compound tag value; needs no device.
class ComplexAttributeReport : public AbstractReport, protected TLVRecords {
 public:
  explicit ComplexAttributeReport(const Utils::CmdBuf& value) : value_(value) {}
  void beginReport(Utils::Properties& output) override;
  void nextRecord(Utils::Properties& output) override { nextTLV(output); }
  void endReport() override { clearTLVs(); }

 private:
  Utils::CmdBuf value_;
};

class UserScriptReport : public AbstractReport {
 public:
  UserScriptReport(const std::string& id, const Utils::CmdBuf& inParams) : id_(id), inParams_(inParams) {}
  void beginReport(Utils::Properties& output) override;
  void nextRecord(Utils::Properties& output) override;
  void endReport() override;
  std::string id() const { return id_; }
  Utils::CmdBuf inParams() const { return inParams_; }

 protected:
  virtual void readAll() = 0;  // fills results_ in order
  std::vector<Utils::CmdBuf> results_;

 private:
  size_t position_ = 0;
  std::string id_;
  Utils::CmdBuf inParams_;
};

class RunCommandReport : public AbstractReport {
 public:
  // Copies every value of `inParams`; the report owns the copies.
  RunCommandReport(int32_t subsystem, int32_t group, int32_t command, const Utils::Properties& inParams);
  ~RunCommandReport() override;
  void beginReport(Utils::Properties& output) override;
  void nextRecord(Utils::Properties& output) override;
  void endReport() override;
  int32_t subsystem() const { return subsystem_; }
  int32_t group() const { return group_; }
  int32_t command() const { return command_; }
  const Utils::Properties& inParams() const { return inParams_; }
  int32_t errorCode() const { return errorCode_; }
  void setErrorCode(int32_t code) { errorCode_ = code; }

 protected:
  virtual void readAll() = 0;  // fills answers_ and sets the answer code
  // Raises the driver error of a device answer code; returns on success.
  virtual void throwError(int32_t code) = 0;
  std::vector<Utils::CmdBuf> answers_;

 private:
  size_t position_ = 0;
  int32_t subsystem_, group_, command_;
  Utils::Properties inParams_;
  int32_t errorCode_ = 0;
};

class DownloadFirmwareReport : public AbstractReport {
 public:
  // A chunk size of 0 would hand out empty chunks for ever: refused with
  // error 8 naming LIBPLIX_PARAM_FIRMWARE_CHUNK_SIZE.
  explicit DownloadFirmwareReport(uint32_t chunkSize);
  void beginReport(Utils::Properties& output) override;
  void nextRecord(Utils::Properties& output) override;
  void endReport() override;
  uint32_t chunkSize() const { return chunkSize_; }

 protected:
  virtual void readAll() = 0;  // appends the whole image to firmware_
  Utils::CmdBuf firmware_;

 private:
  uint32_t offset_ = 0;
  uint32_t chunkSize_;
};

// The fiscal storage's counters, one record per receipt type.
struct FnSumCounters {
  static constexpr bool kShiftTotals = true;
  int32_t receiptType = 0;
  int32_t receiptsCount = 0;
  Utils::Number receiptsSum;
  Utils::Number cashSum, electronicallySum, prepaidSum, creditSum, otherSum;
  Utils::Number vat20Sum, vat10Sum, vat0Sum, noVatSum, vat120Sum, vat110Sum;
  int32_t correctionsCount = 0;
  Utils::Number correctionsSum;
};
struct FnQuantityCounters {
  static constexpr bool kShiftTotals = true;
  int32_t receiptType = 0;
  int32_t receiptsCount = 0;
  int32_t correctionsCount = 0;
};
struct FnUnsentCounters {
  static constexpr bool kShiftTotals = false;
  int32_t receiptType = 0;
  int32_t receiptsCount = 0;
  Utils::Number receiptsSum;
};
void addCountersRecord(Utils::Properties& output, const FnSumCounters& record);
void addCountersRecord(Utils::Properties& output, const FnQuantityCounters& record);
void addCountersRecord(Utils::Properties& output, const FnUnsentCounters& record);

// What an answer says before its records; the unsent counters
// (kShiftTotals false) carry neither a shift number nor corrections.
struct FnCountersTotals {
  int32_t shiftNumber = 0;
  int32_t receiptsCount = 0;
  int32_t correctionsCount = 0;
};
void addCountersTotals(Utils::Properties& output, const FnCountersTotals& totals, bool shiftTotals);

// All counters are read at once in beginReport, then served a receipt type
// a record.
template <class Record>
class FnCountersReport : public AbstractReport {
 public:
  using CountersByReceiptType = Record;
  explicit FnCountersReport(int32_t countersType = 0) : countersType_(countersType) {}
  void beginReport(Utils::Properties& output) override {
    totals_ = FnCountersTotals();
    records_.clear();
    position_ = 0;
    readAll();
    addCountersTotals(output, totals_, Record::kShiftTotals);
  }
  void nextRecord(Utils::Properties& output) override {
    if (position_ >= records_.size()) throwNoMoreData();
    addCountersRecord(output, records_[position_]);
    ++position_;
  }
  void endReport() override {
    records_.clear();
    position_ = 0;
  }
  int32_t countersType() const { return countersType_; }

 protected:
  virtual void readAll() = 0;
  FnCountersTotals totals_;
  std::vector<Record> records_;

 private:
  size_t position_ = 0;
  int32_t countersType_;
};

using FnSumCountersReport = FnCountersReport<FnSumCounters>;
using FnReceiptsCountReport = FnCountersReport<FnQuantityCounters>;
using FnUnsentCountersReport = FnCountersReport<FnUnsentCounters>;

// Every listed setting of the device with its current value. Needs no
// subclass: it reads the descriptors and the values through the device
// interface itself, all in beginReport.
class SettingsReport : public AbstractReport {
 public:
  struct SettingItem {
    int32_t id = 0;
    std::wstring name;
    int32_t type = 0;  // LIBPLIX_ST_NUMBER, LIBPLIX_ST_STRING or LIBPLIX_ST_BOOL
    std::unique_ptr<Utils::Property> value;
  };
  // The device is not owned and must outlive the report.
  explicit SettingsReport(FiscalPrinter* device) : device_(device) {}
  void beginReport(Utils::Properties& output) override;
  void nextRecord(Utils::Properties& output) override;
  void endReport() override;

 private:
  FiscalPrinter* device_;
  std::vector<SettingItem> records_;
  size_t position_ = 0;
};

class ScriptsInfoReport : public AbstractReport {
 public:
  struct ScriptsInfo {
    std::wstring name;
    Utils::CmdBuf hash;
    bool embedded = false;
  };
  void beginReport(Utils::Properties& output) override;
  void nextRecord(Utils::Properties& output) override;
  void endReport() override;

 protected:
  virtual void readAll() = 0;
  std::vector<ScriptsInfo> records_;

 private:
  size_t position_ = 0;
};

}  // namespace Plix10::FiscalPrinter
