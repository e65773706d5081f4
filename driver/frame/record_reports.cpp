/*
 * Hands out device data record by record. For the report classes, beginReport gathers the records
 * in memory, each later call turns the one at the current position into properties and steps
 * forward, and endReport, where defined here, drops them. The end is told by an exception rather
 * than a return value, so a caller reads until error 30. The free functions for the fiscal-storage
 * counters only fill an output list and keep no position.
 */
#include "driver/frame/record_reports.h"

#include <algorithm>
#include <memory>

#include "driver/frame/fiscal_printer.h"
#include "driver/frame/kkt_parameter.h"
#include "driver/frame/tag_info.h"
#include "driver/params/array_property.h"
#include "driver/params/param_enums.h"
#include "driver/params/param_ids.h"
#include "driver/utils/exception.h"

namespace Plix10::FiscalPrinter {

using namespace Plix10::Params;

namespace {

// The code that ends a normal read loop; callers have to tell it from real failures.
constexpr int kNoMoreData = 30;

// The property takes an unsigned number, so a negative value goes in as its two's complement: -1
// becomes 0xFFFFFFFF.
void addInteger(Utils::Properties& output, int32_t id, int32_t value) {
  output.append(std::make_unique<Utils::IntegerProperty>(id, static_cast<uint32_t>(value)));
}

// Sums become floating point at this last step, so the output can carry binary rounding of decimal
// fractions.
void addDouble(Utils::Properties& output, int32_t id, const Utils::Number& value) {
  output.append(std::make_unique<Utils::DoubleProperty>(id, value.toDouble()));
}

// A list that owns what is put into it for the length of a scope.
struct ScopedProperties : Utils::Properties {
  // Has to be spelled out, because declaring the deleted copy constructor suppresses the implicit
  // default one.
  ScopedProperties() = default;
  ScopedProperties(const ScopedProperties&) = delete;
  ~ScopedProperties() { reset(); }
};

// Errors of a setting read that drop just that setting from the report: the
// register has no such setting (not supported, bad command format, bad
// table, row or field, bad script number, script fault).
bool skipsSetting(int code) {
  switch (code) {
    case 11:
    case 26:
    case 74:
    case 75:
    case 76:
    case 184:
    case 185:
      return true;
    default:
      // Any other code is passed on and ends the whole settings report.
      return false;
  }
}

// The record type by the descriptor's editor kind. A colour is a 0xRRGGBB
// number. A kind the report does not know (or none) is taken from the value
// the register answered.
int32_t settingType(const char* uiType, const Utils::Property& value) {
  // Building a string from a null pointer is undefined, so null becomes an empty text, which
  // matches no name and falls through to the value type.
  const std::string kind = uiType ? uiType : "";
  if (kind == "int" || kind == "list" || kind == "color") return LIBPLIX_ST_NUMBER;
  if (kind == "string" || kind == "cliche") return LIBPLIX_ST_STRING;
  if (kind == "bool") return LIBPLIX_ST_BOOL;
  // With no editor kind, a bool answer gives LIBPLIX_ST_BOOL and an integer or double gives
  // LIBPLIX_ST_NUMBER; the rest count as strings.
  switch (value.type()) {
    case Utils::Property::TypeBool:
      return LIBPLIX_ST_BOOL;
    case Utils::Property::TypeInteger:
    case Utils::Property::TypeDouble:
      return LIBPLIX_ST_NUMBER;
    default:
      return LIBPLIX_ST_STRING;
  }
}

}  // namespace

void throwNoMoreData() { throw Utils::Exception(kNoMoreData, L""); }

// --- TLV reports ------------------------------------------------------------------

void TLVRecords::nextTLV(Utils::Properties& output) {
  // The position does not move here, so further calls after the last record raise the same error
  // again.
  if (position_ >= tlvs_.size()) throwNoMoreData();
  const Utils::TLV& tlv = tlvs_[position_];
  const TagInfo& row = tagInfo(tlv.tag);
  addInteger(output, LIBPLIX_PARAM_TAG_NUMBER, tlv.tag);
  // Only VLN values get a numeric property; other types go out as undecoded bytes, with the tag
  // type beside them for the caller to interpret.
  if (row.type == TagTypeVLN) {
    output.append(std::make_unique<Utils::VLNProperty>(LIBPLIX_PARAM_TAG_VALUE, tlv.value));
  } else {
    output.append(std::make_unique<Utils::FNArrayProperty>(LIBPLIX_PARAM_TAG_VALUE, tlv.value));
  }
  output.append(std::make_unique<Utils::StringProperty>(LIBPLIX_PARAM_TAG_NAME, row.name));
  addInteger(output, LIBPLIX_PARAM_TAG_TYPE, row.type);
  output.append(std::make_unique<Utils::BoolProperty>(LIBPLIX_PARAM_TAG_IS_COMPLEX, row.isComplex()));
  output.append(std::make_unique<Utils::BoolProperty>(LIBPLIX_PARAM_TAG_IS_REPEATABLE, row.repeatable));
  // Advances last: if building a property throws, the next call offers the same record again.
  ++position_;
}

void DocumentTLVSReport::beginReport(Utils::Properties& output) {
  // Reads before the type and size are put out below, so a failed read leaves the output
  // untouched.
  readAll();
  rewind();
  addInteger(output, LIBPLIX_PARAM_FN_DOCUMENT_TYPE, documentType());
  addInteger(output, LIBPLIX_PARAM_COUNT, documentSize());
}

void RegistrationTLVSReport::beginReport(Utils::Properties&) {
  readAll();
  rewind();
}

void ComplexAttributeReport::beginReport(Utils::Properties&) {
  // Needs no device read: the nested records come out of the value the report already holds, and
  // nextTLV then serves them like top-level ones.
  tlvs_ = Utils::TLV::decode(value_);
  rewind();
}

// --- user script ------------------------------------------------------------------

void UserScriptReport::beginReport(Utils::Properties&) {
  readAll();
  position_ = 0;
}

void UserScriptReport::nextRecord(Utils::Properties& output) {
  if (position_ >= results_.size()) throwNoMoreData();
  output.append(
      std::make_unique<Utils::ScriptResultProperty>(LIBPLIX_PARAM_USER_SCRIPT_PARAMETER, results_[position_]));
  ++position_;
}

// With the list empty and the position at 0, a read after this reports the end of data.
void UserScriptReport::endReport() {
  results_.clear();
  position_ = 0;
}

// --- raw command ------------------------------------------------------------------

RunCommandReport::RunCommandReport(int32_t subsystem, int32_t group, int32_t command, const Utils::Properties& inParams)
    : subsystem_(subsystem), group_(group), command_(command) {
  // Deep copies, so the report does not depend on the caller's list staying alive or unchanged.
  for (const Utils::Property* value : inParams) inParams_.append(std::unique_ptr<Utils::Property>(value->copy()));
}

RunCommandReport::~RunCommandReport() { inParams_.reset(); }

void RunCommandReport::beginReport(Utils::Properties& output) {
  readAll();
  position_ = 0;
  // Stored before throwError, which may leave the function, so the caller finds the code in the
  // output even when the start fails.
  addInteger(output, LIBPLIX_PARAM_ERROR_CODE, errorCode_);
  throwError(errorCode_);
}

void RunCommandReport::nextRecord(Utils::Properties& output) {
  if (position_ >= answers_.size()) throwNoMoreData();
  output.append(std::make_unique<Utils::CommandResultProperty>(LIBPLIX_PARAM_ANSWER_BUFFER, answers_[position_]));
  ++position_;
}

void RunCommandReport::endReport() {
  answers_.clear();
  position_ = 0;
}

// --- firmware ---------------------------------------------------------------------

DownloadFirmwareReport::DownloadFirmwareReport(uint32_t chunkSize) : chunkSize_(chunkSize) {
  // A zero chunk size would never move the offset, and nextRecord would hand out empty chunks
  // without end. It is reported as a missing parameter.
  if (chunkSize == 0) throw Utils::NoRequiredParamException(LIBPLIX_PARAM_FIRMWARE_CHUNK_SIZE);
}

void DownloadFirmwareReport::beginReport(Utils::Properties&) {
  offset_ = 0;
  // Emptied before reading, so a failed read cannot leave the previous image to be served.
  firmware_.clear();
  readAll();
}

void DownloadFirmwareReport::nextRecord(Utils::Properties& output) {
  if (offset_ >= firmware_.size()) throwNoMoreData();
  // The check above keeps the subtraction from wrapping. For 2500 bytes and a chunk size of 1000
  // the chunks are 1000, 1000 and 500 bytes.
  const uint32_t length = std::min(chunkSize_, firmware_.size() - offset_);
  output.append(
      std::make_unique<Utils::ArrayProperty>(LIBPLIX_PARAM_FIRMWARE_CHUNK_DATA, firmware_.mid(offset_, length)));
  // In 64 bits: a chunk size near 4 GiB must not wrap the offset to the start.
  offset_ = static_cast<uint32_t>(std::min<uint64_t>(static_cast<uint64_t>(offset_) + chunkSize_, firmware_.size()));
}

void DownloadFirmwareReport::endReport() {
  offset_ = 0;
  firmware_.clear();
}

// --- fiscal-storage counters ----------------------------------------------------------

void addCountersTotals(Utils::Properties& output, const FnCountersTotals& totals, bool shiftTotals) {
  // The shift number and the corrections count go out only for shift totals; otherwise the output
  // gets the receipts count alone.
  if (shiftTotals) addInteger(output, LIBPLIX_PARAM_SHIFT_NUMBER, totals.shiftNumber);
  addInteger(output, LIBPLIX_PARAM_RECEIPTS_COUNT, totals.receiptsCount);
  if (shiftTotals) addInteger(output, LIBPLIX_PARAM_CORRECTIONS_COUNT, totals.correctionsCount);
}

// The overloads share one name, so the record type selects the set of properties. Counts go out as
// integers and sums as doubles.
void addCountersRecord(Utils::Properties& output, const FnSumCounters& r) {
  addInteger(output, LIBPLIX_PARAM_RECEIPT_TYPE, r.receiptType);
  // The totals use the same id for their count, so its meaning depends on which function filled
  // the list.
  addInteger(output, LIBPLIX_PARAM_RECEIPTS_COUNT, r.receiptsCount);
  addDouble(output, LIBPLIX_PARAM_RECEIPTS_SUM, r.receiptsSum);
  addDouble(output, LIBPLIX_PARAM_PAYMENTS_SUM_CASH, r.cashSum);
  addDouble(output, LIBPLIX_PARAM_PAYMENTS_SUM_ELECTRONICALLY, r.electronicallySum);
  addDouble(output, LIBPLIX_PARAM_PAYMENTS_SUM_PREPAID, r.prepaidSum);
  addDouble(output, LIBPLIX_PARAM_PAYMENTS_SUM_CREDIT, r.creditSum);
  addDouble(output, LIBPLIX_PARAM_PAYMENTS_SUM_OTHER, r.otherSum);
  addDouble(output, LIBPLIX_PARAM_TAXES_SUM_VAT20, r.vat20Sum);
  addDouble(output, LIBPLIX_PARAM_TAXES_SUM_VAT10, r.vat10Sum);
  addDouble(output, LIBPLIX_PARAM_TAXES_SUM_VAT0, r.vat0Sum);
  addDouble(output, LIBPLIX_PARAM_TAXES_SUM_NO, r.noVatSum);
  addDouble(output, LIBPLIX_PARAM_TAXES_SUM_VAT120, r.vat120Sum);
  addDouble(output, LIBPLIX_PARAM_TAXES_SUM_VAT110, r.vat110Sum);
  addInteger(output, LIBPLIX_PARAM_CORRECTIONS_COUNT, r.correctionsCount);
  addDouble(output, LIBPLIX_PARAM_CORRECTIONS_SUM, r.correctionsSum);
}

void addCountersRecord(Utils::Properties& output, const FnQuantityCounters& r) {
  addInteger(output, LIBPLIX_PARAM_RECEIPT_TYPE, r.receiptType);
  addInteger(output, LIBPLIX_PARAM_RECEIPTS_COUNT, r.receiptsCount);
  addInteger(output, LIBPLIX_PARAM_CORRECTIONS_COUNT, r.correctionsCount);
}

// Unsent documents have a count and a sum but no corrections, so a caller must not expect those
// ids here.
void addCountersRecord(Utils::Properties& output, const FnUnsentCounters& r) {
  addInteger(output, LIBPLIX_PARAM_RECEIPT_TYPE, r.receiptType);
  addInteger(output, LIBPLIX_PARAM_RECEIPTS_COUNT, r.receiptsCount);
  addDouble(output, LIBPLIX_PARAM_RECEIPTS_SUM, r.receiptsSum);
}

// --- device settings ---------------------------------------------------------------

void SettingsReport::beginReport(Utils::Properties&) {
  // The old records go first and the new ones are collected in a local list. If a read fails
  // midway, the report is left empty, not half filled.
  records_.clear();
  position_ = 0;
  std::vector<SettingItem> records;
  // The table ends at the first negative number; no table, no settings.
  for (const KKTParameter* descriptor = device_->getParameters(); descriptor && descriptor->number >= 0; ++descriptor) {
    // Hidden settings are passed over before any device read is made for them.
    if (descriptor->hidden) continue;
    // New lists for each setting, so an answer cannot leak into the next one. They are released on
    // every way out of the iteration, including continue and a rethrow.
    ScopedProperties in, out, user;
    in.append(
        std::make_unique<Utils::IntegerProperty>(LIBPLIX_PARAM_SETTING_ID, static_cast<uint32_t>(descriptor->number)));
    try {
      device_->readDeviceSetting(in, out, user);
    } catch (const Utils::Exception& e) {
      if (skipsSetting(e.code())) continue;
      throw;
    }
    // A read that answers without a value has nothing to hand out.
    const Utils::Property* value = out.get(LIBPLIX_PARAM_SETTING_VALUE);
    if (!value) continue;
    SettingItem item;
    item.id = descriptor->number;
    item.name = descriptor->name ? descriptor->name : L"";
    item.type = settingType(descriptor->uiType, *value);
    // The original belongs to out and goes away with it at the end of this iteration, so the
    // record needs its own copy.
    item.value.reset(value->copy());
    records.push_back(std::move(item));
  }
  records_ = std::move(records);
}

void SettingsReport::nextRecord(Utils::Properties& output) {
  if (position_ >= records_.size()) throwNoMoreData();
  const SettingItem& r = records_[position_];
  addInteger(output, LIBPLIX_PARAM_SETTING_ID, r.id);
  output.append(std::make_unique<Utils::StringProperty>(LIBPLIX_PARAM_SETTING_NAME, r.name));
  // Copies again, because the output takes ownership while the record must stay intact until
  // endReport.
  output.append(std::unique_ptr<Utils::Property>(r.value->copy()));
  addInteger(output, LIBPLIX_PARAM_SETTING_TYPE, r.type);
  ++position_;
}

void SettingsReport::endReport() {
  records_.clear();
  position_ = 0;
}

// --- scripts stored in the device ----------------------------------------------------------

void ScriptsInfoReport::beginReport(Utils::Properties&) {
  readAll();
  // Set after the read, so a repeated beginReport serves the scripts from the first one again.
  position_ = 0;
}

void ScriptsInfoReport::nextRecord(Utils::Properties& output) {
  if (position_ >= records_.size()) throwNoMoreData();
  const ScriptsInfo& r = records_[position_];
  output.append(std::make_unique<Utils::StringProperty>(LIBPLIX_PARAM_SCRIPT_NAME, r.name));
  // The hash goes out as raw bytes, not as hexadecimal text.
  output.append(std::make_unique<Utils::ArrayProperty>(LIBPLIX_PARAM_SCRIPT_HASH, r.hash));
  output.append(std::make_unique<Utils::BoolProperty>(LIBPLIX_PARAM_SCRIPT_EMBEDDED, r.embedded));
  ++position_;
}

// Drops the script list, so reading on requires a new beginReport.
void ScriptsInfoReport::endReport() {
  records_.clear();
  position_ = 0;
}

}  // namespace Plix10::FiscalPrinter
