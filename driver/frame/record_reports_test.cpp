/*
 * Drives the record reports without a real register. Small subclasses fill the protected vectors
 * in readAll from fixed data, and the settings report runs against a test device with a made-up
 * settings table. The tests call beginReport, check what it adds to the output list, pull the
 * expected records with nextRecord and then require error 30. Output lists are new for every
 * record, so id comparisons cover one record exactly. The settings tests also look at the log of
 * device reads, which shows when the device was asked and where reading stopped.
 */
#include "driver/frame/record_reports.h"

#include <functional>
#include <map>
#include <vector>

#include <gtest/gtest.h>

#include "driver/frame/kkt_parameter.h"
#include "driver/frame/operation_test_support.h"
#include "driver/frame/test_device_test_util.h"
#include "driver/params/param_enums.h"
#include "driver/params/param_ids.h"

namespace Plix10::FiscalPrinter {
namespace {

using namespace Plix10::Params;
using Testing::OwnedProperties;
using Utils::TestBytes::bytes;

// Keeps list order and duplicates, so comparing the result checks the presence, number and order
// of the parameters in one step.
std::vector<int32_t> idsOf(const Utils::Properties& list) {
  std::vector<int32_t> ids;
  for (const Utils::Property* p : list) ids.push_back(p->id());
  return ids;
}

// Call it once the expected records are taken: a record still left makes nextRecord succeed and
// the expectation fail. The list is checked after the throw, because a report that appends before
// it notices its end would leave a partial record with the caller.
void expectNoMoreData(AbstractReport& report) {
  for (int i = 0; i < 2; ++i) {  // and again: the report stays at its end
    OwnedProperties out;
    EXPECT_DRIVER_ERROR(report.nextRecord(out), 30, L"");
    EXPECT_TRUE(out.empty());
  }
}

// Document 17 held in memory. readAll copies records_ into tlvs_ and leaves the source whole,
// because endReport clears tlvs_.
class MemoryDocument : public DocumentTLVSReport {
 public:
  MemoryDocument(std::vector<Utils::TLV> records) : DocumentTLVSReport(17), records_(std::move(records)) {}
  int readCount = 0;

 protected:
  int32_t documentType() override { return 3; }
  // Invents 100 bytes per record, so three records give 300. The cast wraps above 65535, that is
  // from 656 records on.
  uint16_t documentSize() override { return static_cast<uint16_t>(records_.size() * 100); }
  void readAll() override {
    // Counting the reads lets a test prove that handing out records and ending the report do not
    // read the document again.
    ++readCount;
    tlvs_ = records_;
  }

 private:
  std::vector<Utils::TLV> records_;
};

TEST(RecordReports, EmptyDocumentAddsItsSummaryThenEnds) {
  MemoryDocument report({});
  OwnedProperties out;
  report.beginReport(out);
  EXPECT_EQ(idsOf(out), (std::vector<int32_t>{LIBPLIX_PARAM_FN_DOCUMENT_TYPE, LIBPLIX_PARAM_COUNT}));
  EXPECT_EQ(out.values[0]->asInteger(), 3u);
  EXPECT_EQ(out.values[1]->asInteger(), 0u);
  EXPECT_EQ(report.documentNumber(), 17);
  expectNoMoreData(report);
}

TEST(RecordReports, TlvRecordsDescribedFromTheTagTable) {
  MemoryDocument report(
      {Utils::TLV(1020, bytes("10 27")), Utils::TLV(1059, bytes("01 02")), Utils::TLV(3000, bytes("AA"))});
  OwnedProperties begin;
  report.beginReport(begin);
  // The count parameter carries documentSize(), here 3 * 100, and not the number of records, which
  // would be 3.
  EXPECT_EQ(begin.values[1]->asInteger(), 300u);

  struct Expected {
    uint32_t tag;
    int subType;  // 3 VLN, 1 fiscal-storage array
    const wchar_t* name;
    uint32_t type;
    bool complex;
    bool repeatable;
  };
  const Expected kRecords[] = {{1020, 3, L"Сумма расчета, указанного в чеке (БСО)", 6, false, false},
                               {1059, 1, L"Предмет расчета", 0, true, true},
                               {3000, 1, L"", 2, false, false}};
  for (const Expected& e : kRecords) {
    OwnedProperties out;
    report.nextRecord(out);
    // An ASSERT, because the checks below index six values and a shorter list would be read past
    // its end.
    ASSERT_EQ(idsOf(out), (std::vector<int32_t>{LIBPLIX_PARAM_TAG_NUMBER, LIBPLIX_PARAM_TAG_VALUE,
                                                LIBPLIX_PARAM_TAG_NAME, LIBPLIX_PARAM_TAG_TYPE,
                                                LIBPLIX_PARAM_TAG_IS_COMPLEX, LIBPLIX_PARAM_TAG_IS_REPEATABLE}));
    EXPECT_EQ(out.values[0]->asInteger(), e.tag);
    EXPECT_EQ(out.values[1]->subType(), e.subType) << e.tag;
    EXPECT_EQ(out.values[2]->asString(), e.name);
    EXPECT_EQ(out.values[3]->asInteger(), e.type);
    EXPECT_EQ(out.values[4]->asBool(), e.complex);
    EXPECT_EQ(out.values[5]->asBool(), e.repeatable);
    for (const Utils::Property* p : out) EXPECT_TRUE(p->isPrintable() && !p->isUser());
  }
  expectNoMoreData(report);
  // endReport empties tlvs_ and sets the position back to 0. The report must then be at its end,
  // not start again from the first record.
  report.endReport();
  expectNoMoreData(report);
  EXPECT_EQ(report.readCount, 1);
}

TEST(RecordReports, CompoundValuesParseIntoWholeRecords) {
  struct Case {
    const char* name;
    const char* value;
    std::vector<uint32_t> tags;
  };
  // A record is a two-byte tag, a two-byte length, both low byte first, then the value. In the
  // first case 01 00 02 00 gives tag 1 with length 2, AA BB is its value, and 02 00 00 00 is tag 2
  // with no value. The third case leaves three of the four header bytes, so parsing keeps record 1
  // and drops the rest. In the last case 5 bytes are announced and one is there, so no record
  // comes out.
  const Case kCases[] = {
      {"two records", "01 00 02 00 AA BB 02 00 00 00", {1, 2}},
      {"empty value", "", {}},
      {"ends inside a header", "01 00 02 00 AA BB 02 00 00", {1}},
      {"value runs past the end", "01 00 05 00 AA", {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ComplexAttributeReport report(bytes(c.value));
    OwnedProperties begin;
    report.beginReport(begin);
    EXPECT_TRUE(begin.empty());
    std::vector<uint32_t> tags;
    // The expected count bounds the loop. A missing record makes nextRecord throw here, and a
    // surplus one is caught by expectNoMoreData below.
    for (size_t i = 0; i < c.tags.size(); ++i) {
      OwnedProperties out;
      report.nextRecord(out);
      tags.push_back(out.values[0]->asInteger());
    }
    EXPECT_EQ(tags, c.tags);
    expectNoMoreData(report);
  }
}

class MemoryRegistration : public RegistrationTLVSReport {
 public:
  MemoryRegistration() : RegistrationTLVSReport(2) {}

 protected:
  void readAll() override { tlvs_ = {Utils::TLV(1018, bytes("31 32"))}; }
};

TEST(RecordReports, RegistrationAddsNothingAtBegin) {
  MemoryRegistration report;
  OwnedProperties begin, out;
  report.beginReport(begin);
  EXPECT_TRUE(begin.empty());
  report.nextRecord(out);
  // The value bytes 31 32 are the characters 1 and 2, so the tag must be handed out as text for
  // this to match.
  EXPECT_EQ(out.values[1]->asString(), L"12");
  expectNoMoreData(report);
}

// Builds an image in which byte i holds the low eight bits of i, so the first byte of a chunk
// tells where in the image it was cut.
class MemoryFirmware : public DownloadFirmwareReport {
 public:
  MemoryFirmware(uint32_t chunk, size_t size) : DownloadFirmwareReport(chunk), size_(size) {}

 protected:
  void readAll() override {
    for (size_t i = 0; i < size_; ++i) firmware_.push_back(static_cast<uint8_t>(i));
  }

 private:
  size_t size_;
};

TEST(RecordReports, FirmwareInChunks) {
  struct Case {
    uint32_t chunk;
    size_t size;
    std::vector<uint32_t> chunks;
  };
  // 600 bytes in chunks of 256 leave a last one of 600 - 512 = 88. With 300 the image divides
  // evenly and no empty chunk may follow. The largest 32-bit chunk size must be cut down to the 5
  // bytes present without the arithmetic wrapping. An empty image has no chunk at all, so the
  // first nextRecord already fails.
  const Case kCases[] = {{256, 600, {256, 256, 88}}, {300, 600, {300, 300}}, {0xFFFFFFFF, 5, {5}}, {256, 0, {}}};
  for (const Case& c : kCases) {
    MemoryFirmware report(c.chunk, c.size);
    OwnedProperties begin;
    report.beginReport(begin);
    EXPECT_TRUE(begin.empty());
    uint32_t offset = 0;
    for (uint32_t length : c.chunks) {
      OwnedProperties out;
      report.nextRecord(out);
      ASSERT_EQ(idsOf(out), std::vector<int32_t>{LIBPLIX_PARAM_FIRMWARE_CHUNK_DATA});
      EXPECT_EQ(out.values[0]->subType(), 0);
      const Utils::CmdBuf chunk = out.values[0]->asArray();
      // Must stop the test on a mismatch, since the next check reads chunk[0].
      ASSERT_EQ(chunk.size(), length);
      // The 300 case is the telling one: its second chunk has to begin with 300 mod 256 = 44,
      // whereas offsets 256 and 512 both give 0.
      EXPECT_EQ(chunk[0], static_cast<uint8_t>(offset));
      offset += length;
    }
    expectNoMoreData(report);
  }
}

TEST(RecordReports, FirmwareRefusesChunkSizeZero) {
  // The constructor itself throws, so there is no report to begin and readAll is not reached.
  EXPECT_DRIVER_ERROR(MemoryFirmware(0, 600), 8, Testing::missingParamText(L"LIBPLIX_PARAM_FIRMWARE_CHUNK_SIZE"));
}

// Stands in for command 1/2/3 with two answers. The answer code is set inside readAll, since
// beginReport can report it only after the read, and throwError turns a nonzero code into error 2.
class MemoryCommand : public RunCommandReport {
 public:
  MemoryCommand(int32_t answerCode, const Utils::Properties& in)
      : RunCommandReport(1, 2, 3, in), answerCode_(answerCode) {}

 protected:
  void readAll() override {
    answers_ = {bytes("31 32"), bytes("")};
    setErrorCode(answerCode_);
  }
  void throwError(int32_t code) override {
    if (code != 0) throw Utils::Exception(2, L"");
  }

 private:
  int32_t answerCode_;
};

TEST(RecordReports, RawCommandAnswers) {
  OwnedProperties in;
  // Two values under the same id: the report has to keep both, in order, and not let the second
  // replace the first.
  in.bytes(LIBPLIX_PARAM_COMMAND_BUFFER, "01").bytes(LIBPLIX_PARAM_COMMAND_BUFFER, "02");
  MemoryCommand report(0, in);
  in.reset();  // the report keeps copies of its own
  ASSERT_EQ(report.inParams().size(), 2u);
  EXPECT_BYTES(report.inParams().values[1]->asArray(), "02");
  // Packs the three numbers into one, 1 * 100 + 2 * 10 + 3, so swapped constructor arguments would
  // show as another value.
  EXPECT_EQ(report.subsystem() * 100 + report.group() * 10 + report.command(), 123);

  OwnedProperties begin;
  report.beginReport(begin);
  EXPECT_EQ(idsOf(begin), std::vector<int32_t>{LIBPLIX_PARAM_ERROR_CODE});
  for (int i = 0; i < 2; ++i) {
    OwnedProperties out;
    report.nextRecord(out);
    EXPECT_EQ(out.values[0]->id(), LIBPLIX_PARAM_ANSWER_BUFFER);
    EXPECT_EQ(out.values[0]->subType(), 6);
  }
  expectNoMoreData(report);
}

// The answer code has to be in the output before throwError raises the driver error. A caller
// whose beginReport failed with 2 can then still read the device's own code, 0x3130.
TEST(RecordReports, RawCommandErrorAfterItsCode) {
  OwnedProperties in, begin;
  MemoryCommand report(0x3130, in);
  EXPECT_DRIVER_ERROR(report.beginReport(begin), 2, L"");
  ASSERT_EQ(begin.size(), 1u);
  EXPECT_EQ(begin.values[0]->asInteger(), 0x3130u);
}

class MemorySums : public FnSumCountersReport {
 public:
  MemorySums() : FnSumCountersReport(LIBPLIX_FNCT_NON_NULLABLE) {}

 protected:
  void readAll() override {
    // Filled by position: shift number 5, 10 receipts, 1 correction. The record below has 7
    // receipts, so a mix-up of totals and record would be noticed.
    totals_ = {5, 10, 1};
    CountersByReceiptType sell;
    sell.receiptType = LIBPLIX_RT_SELL;
    sell.receiptsCount = 7;
    sell.receiptsSum = Utils::Number("1234.56");
    sell.vat110Sum = Utils::Number("0.01");
    sell.correctionsCount = 1;
    sell.correctionsSum = Utils::Number("10.5");
    records_ = {sell};
  }
};

TEST(RecordReports, SumCountersRecordParameters) {
  MemorySums report;
  EXPECT_EQ(report.countersType(), 1);
  OwnedProperties begin, out;
  report.beginReport(begin);
  EXPECT_EQ(idsOf(begin), (std::vector<int32_t>{LIBPLIX_PARAM_SHIFT_NUMBER, LIBPLIX_PARAM_RECEIPTS_COUNT,
                                                LIBPLIX_PARAM_CORRECTIONS_COUNT}));
  EXPECT_EQ(begin.values[1]->asInteger(), 10u);
  report.nextRecord(out);
  // Sums that readAll left unset must be present too, since the positions are fixed: index 13 is
  // the VAT 110 sum and 15 the corrections sum.
  EXPECT_EQ(idsOf(out),
            (std::vector<int32_t>{
                LIBPLIX_PARAM_RECEIPT_TYPE, LIBPLIX_PARAM_RECEIPTS_COUNT, LIBPLIX_PARAM_RECEIPTS_SUM,
                LIBPLIX_PARAM_PAYMENTS_SUM_CASH, LIBPLIX_PARAM_PAYMENTS_SUM_ELECTRONICALLY,
                LIBPLIX_PARAM_PAYMENTS_SUM_PREPAID, LIBPLIX_PARAM_PAYMENTS_SUM_CREDIT, LIBPLIX_PARAM_PAYMENTS_SUM_OTHER,
                LIBPLIX_PARAM_TAXES_SUM_VAT20, LIBPLIX_PARAM_TAXES_SUM_VAT10, LIBPLIX_PARAM_TAXES_SUM_VAT0,
                LIBPLIX_PARAM_TAXES_SUM_NO, LIBPLIX_PARAM_TAXES_SUM_VAT120, LIBPLIX_PARAM_TAXES_SUM_VAT110,
                LIBPLIX_PARAM_CORRECTIONS_COUNT, LIBPLIX_PARAM_CORRECTIONS_SUM}));
  EXPECT_EQ(out.values[1]->asInteger(), 7u);
  EXPECT_DOUBLE_EQ(out.values[2]->asDouble(), 1234.56);
  EXPECT_EQ(out.values[2]->type(), Utils::Property::TypeDouble);
  EXPECT_DOUBLE_EQ(out.values[13]->asDouble(), 0.01);
  EXPECT_DOUBLE_EQ(out.values[15]->asDouble(), 10.5);
  expectNoMoreData(report);
}

class MemoryCounts : public FnReceiptsCountReport {
 public:
  MemoryCounts() : FnReceiptsCountReport(LIBPLIX_FNCT_SHIFT) {}

 protected:
  // Each record is receipt type, receipts, corrections. totals_ is left alone and keeps the values
  // beginReport reset it to.
  void readAll() override { records_ = {{LIBPLIX_RT_SELL, 3, 0}, {LIBPLIX_RT_BUY_RETURN, 1, 2}}; }
};

class MemoryUnsent : public FnUnsentCountersReport {
 protected:
  void readAll() override {
    totals_.receiptsCount = 4;
    records_ = {{LIBPLIX_RT_SELL, 4, Utils::Number("99.99")}};
  }
};

TEST(RecordReports, CountAndUnsentCounters) {
  {
    MemoryCounts report;
    OwnedProperties begin, a, b;
    report.beginReport(begin);
    // kShiftTotals is true for this record type, so shift number, receipts and corrections are all
    // added although readAll set none of them.
    EXPECT_EQ(begin.size(), 3u);
    report.nextRecord(a);
    report.nextRecord(b);
    EXPECT_EQ(idsOf(b), (std::vector<int32_t>{LIBPLIX_PARAM_RECEIPT_TYPE, LIBPLIX_PARAM_RECEIPTS_COUNT,
                                              LIBPLIX_PARAM_CORRECTIONS_COUNT}));
    EXPECT_EQ(b.values[0]->asInteger(), static_cast<uint32_t>(LIBPLIX_RT_BUY_RETURN));
    EXPECT_EQ(b.values[2]->asInteger(), 2u);
    expectNoMoreData(report);
  }
  {
    MemoryUnsent report;
    OwnedProperties begin, out;
    report.beginReport(begin);
    // With kShiftTotals false the receipts count stands alone; the shift number and corrections
    // are left out, not sent as zeros.
    EXPECT_EQ(idsOf(begin), std::vector<int32_t>{LIBPLIX_PARAM_RECEIPTS_COUNT});
    report.nextRecord(out);
    EXPECT_EQ(idsOf(out), (std::vector<int32_t>{LIBPLIX_PARAM_RECEIPT_TYPE, LIBPLIX_PARAM_RECEIPTS_COUNT,
                                                LIBPLIX_PARAM_RECEIPTS_SUM}));
    EXPECT_DOUBLE_EQ(out.values[2]->asDouble(), 99.99);
    expectNoMoreData(report);
  }
}

class MemoryScript : public UserScriptReport {
 public:
  MemoryScript() : UserScriptReport("script-1", bytes("01 02")) {}

 protected:
  void readAll() override { results_ = {bytes("8F E0"), bytes("33")}; }
};

class MemoryScriptsInfo : public ScriptsInfoReport {
 protected:
  void readAll() override { records_ = {{L"Чек", bytes("AB CD"), true}}; }
};

TEST(RecordReports, ScriptResultsAndStoredScripts) {
  {
    MemoryScript report;
    EXPECT_EQ(report.id(), "script-1");
    EXPECT_BYTES(report.inParams(), "01 02");
    OwnedProperties begin, out;
    report.beginReport(begin);
    EXPECT_TRUE(begin.empty());
    report.nextRecord(out);
    EXPECT_EQ(out.values[0]->id(), LIBPLIX_PARAM_USER_SCRIPT_PARAMETER);
    EXPECT_EQ(out.values[0]->subType(), 5);
    // The result bytes are text in code page 866, where 8F is П and E0 is р. Read as Latin-1 or
    // UTF-8 they would not match.
    EXPECT_EQ(out.values[0]->asString(), L"Пр");
    OwnedProperties second;
    // Taken just to move past the second result; without it the report would not be at its end
    // yet.
    report.nextRecord(second);
    expectNoMoreData(report);
  }
  {
    MemoryScriptsInfo report;
    OwnedProperties begin, out;
    report.beginReport(begin);
    report.nextRecord(out);
    EXPECT_EQ(idsOf(out), (std::vector<int32_t>{LIBPLIX_PARAM_SCRIPT_NAME, LIBPLIX_PARAM_SCRIPT_HASH,
                                                LIBPLIX_PARAM_SCRIPT_EMBEDDED}));
    EXPECT_EQ(out.values[0]->asString(), L"Чек");
    EXPECT_BYTES(out.values[1]->asArray(), "AB CD");
    EXPECT_TRUE(out.values[2]->asBool());
    expectNoMoreData(report);
  }
}

// The test device with a settings table and scripted setting reads.
class SettingsDevice : public Testing::TestFiscalPrinter {
 public:
  using Answer = std::function<void(int32_t id, Utils::Properties& out)>;
  // The device keeps the bare table pointer, so the table must outlive it. A null pointer is
  // allowed and stands for a device that has no settings table.
  SettingsDevice(Testing::TestScript& script, const Quen::KKTParameter* table, Answer answer)
      : TestFiscalPrinter(nullptr, Settings(), script), table_(table), answer_(std::move(answer)) {}

  const KKTParameter* getParameters() const override { return table_; }
  void readDeviceSetting(const Utils::Properties& in, Utils::Properties& out, const Utils::Properties&) override {
    const int32_t id = static_cast<int32_t>(in.get(LIBPLIX_PARAM_SETTING_ID)->asInteger());
    // Logged before the answer is given, so a read that then throws is counted as well.
    reads.push_back(id);
    answer_(id, out);
  }

  std::vector<int32_t> reads;

 private:
  const Quen::KKTParameter* table_;
  Answer answer_;
};

// Fixes the parameter id, so a caller names just the property class and its value, as in
// answerValue<Utils::BoolProperty>(out, true).
template <class Value, class... Args>
void answerValue(Utils::Properties& out, Args&&... args) {
  out.append(std::make_unique<Value>(LIBPLIX_PARAM_SETTING_VALUE, std::forward<Args>(args)...));
}

// A plain copy of one record that outlives its output list. valueKind is the class of the value
// property, type the LIBPLIX_ST_ constant reported beside it; value is the text form, L"1" for a
// true flag.
struct SettingRecord {
  int32_t id;
  std::wstring name;
  int valueKind;
  std::wstring value;
  int32_t type;
};

// Runs a whole report and returns its records. The end is recognised by the error, as a caller of
// the driver would do it, so the number of records need not be known.
std::vector<SettingRecord> readAllSettings(SettingsReport& report) {
  OwnedProperties begin;
  report.beginReport(begin);
  EXPECT_TRUE(begin.empty());
  std::vector<SettingRecord> records;
  while (true) {
    OwnedProperties out;
    const auto error = Testing::errorOf([&] { report.nextRecord(out); });
    if (error.thrown) {
      EXPECT_EQ(error.code, 30);
      EXPECT_TRUE(out.empty());
      break;
    }
    EXPECT_EQ(idsOf(out), (std::vector<int32_t>{LIBPLIX_PARAM_SETTING_ID, LIBPLIX_PARAM_SETTING_NAME,
                                                LIBPLIX_PARAM_SETTING_VALUE, LIBPLIX_PARAM_SETTING_TYPE}));
    // ASSERT cannot be used in a function that returns a value, so a wrong list ends the loop
    // before values[3] is touched.
    if (out.size() != 4) break;
    for (const Utils::Property* p : out) EXPECT_TRUE(p->isPrintable() && !p->isUser());
    records.push_back({static_cast<int32_t>(out.values[0]->asInteger()), out.values[1]->asString(),
                       out.values[2]->type(), out.values[2]->asString(),
                       static_cast<int32_t>(out.values[3]->asInteger())});
  }
  return records;
}

TEST(SettingsReport, NoTableOrAnEndRecordFirstGiveAnEmptySet) {
  Testing::TestScript script;
  const Quen::KKTParameter kEndOnly[] = {{.number = -1}, {.number = 1, .name = L"после конца", .uiType = "int"}};
  // The cast gives both list elements one type; a bare nullptr beside the array would not let the
  // loop deduce it.
  for (const Quen::KKTParameter* table : {static_cast<const Quen::KKTParameter*>(nullptr), kEndOnly}) {
    SettingsDevice device(script, table,
                          [](int32_t, Utils::Properties& out) { answerValue<Utils::IntegerProperty>(out, 1); });
    SettingsReport report(&device);
    EXPECT_TRUE(readAllSettings(report).empty());
    EXPECT_TRUE(device.reads.empty());
    expectNoMoreData(report);
  }
}

TEST(SettingsReport, ListsEveryVisibleSettingWithItsTypeUpToTheEndRecord) {
  // Number 3 is hidden and must be passed over, and -1 ends the table, so number 8 behind it must
  // not be reached. Number 20000 has no editor kind.
  const Quen::KKTParameter kTable[] = {
      {.number = 1, .name = L"Номер ККТ в магазине", .uiType = "int"},
      {.number = 2, .name = L"Шрифт", .uiType = "list"},
      {.number = 3, .name = L"Служебный", .uiType = "int", .hidden = true},
      {.number = 4, .name = L"Имя сети", .uiType = "string"},
      {.number = 5, .name = L"Клише 1", .uiType = "cliche"},
      {.number = 6, .name = L"Звук", .uiType = "bool"},
      {.number = 7, .name = L"Цвет индикатора", .uiType = "color"},
      {.number = 20000, .name = L"", .uiType = nullptr},
      {.number = -1},
      {.number = 8, .name = L"за концом таблицы", .uiType = "int"},
  };
  Testing::TestScript script;
  SettingsDevice device(script, kTable, [](int32_t id, Utils::Properties& out) {
    out.append(std::make_unique<Utils::IntegerProperty>(LIBPLIX_PARAM_SETTING_ID, 999));  // not the value
    switch (id) {
      case 4:
      case 5:
        return answerValue<Utils::StringProperty>(out, L"Касса-" + std::to_wstring(id));
      case 6:
      case 20000:
        return answerValue<Utils::BoolProperty>(out, true);
      default:
        // Ties each value to its setting, 70 for number 7, so a value handed out under the wrong
        // id would be seen.
        return answerValue<Utils::IntegerProperty>(out, static_cast<uint32_t>(id * 10));
    }
  });
  SettingsReport report(&device);
  const std::vector<SettingRecord> records = readAllSettings(report);
  // Hidden settings are left out before the device is asked: 3 is missing from the reads, not just
  // from the records.
  EXPECT_EQ(device.reads, (std::vector<int32_t>{1, 2, 4, 5, 6, 7, 20000}));

  using P = Utils::Property;
  // The editor kinds int, list and color are all reported as numbers, string and cliche as
  // strings, bool as a flag.
  const SettingRecord kExpected[] = {
      {1, L"Номер ККТ в магазине", P::TypeInteger, L"10", LIBPLIX_ST_NUMBER},
      {2, L"Шрифт", P::TypeInteger, L"20", LIBPLIX_ST_NUMBER},
      {4, L"Имя сети", P::TypeString, L"Касса-4", LIBPLIX_ST_STRING},
      {5, L"Клише 1", P::TypeString, L"Касса-5", LIBPLIX_ST_STRING},
      {6, L"Звук", P::TypeBool, L"1", LIBPLIX_ST_BOOL},
      {7, L"Цвет индикатора", P::TypeInteger, L"70", LIBPLIX_ST_NUMBER},
      {20000, L"", P::TypeBool, L"1", LIBPLIX_ST_BOOL},  // no editor kind: by the value
  };
  ASSERT_EQ(records.size(), std::size(kExpected));
  for (size_t i = 0; i < records.size(); ++i) {
    SCOPED_TRACE(kExpected[i].id);
    EXPECT_EQ(records[i].id, kExpected[i].id);
    EXPECT_EQ(records[i].name, kExpected[i].name);
    EXPECT_EQ(records[i].valueKind, kExpected[i].valueKind);
    EXPECT_EQ(records[i].value, kExpected[i].value);
    EXPECT_EQ(records[i].type, kExpected[i].type);
  }
  expectNoMoreData(report);
  report.endReport();
  expectNoMoreData(report);
  EXPECT_EQ(device.reads.size(), 7u);  // handing out records reads nothing
}

TEST(SettingsReport, ReadsThatTheRegisterCannotAnswerDropOnlyThatSetting) {
  std::vector<Quen::KKTParameter> table;
  // Each number serves as setting number and as error code: the lambda throws the id it is asked
  // for, so one pass over the table tries all seven codes.
  const int kSkipped[] = {11, 26, 74, 75, 76, 184, 185};
  for (int code : kSkipped) table.push_back({.number = code, .name = L"нет", .uiType = "int"});
  table.push_back({.number = 1, .name = L"есть", .uiType = "int"});
  table.push_back({.number = 2, .name = L"без значения", .uiType = "int"});
  table.push_back({.number = -1});
  Testing::TestScript script;
  // data() is taken after the last push_back, because a later one could move the table and leave
  // the device with a dangling pointer.
  SettingsDevice device(script, table.data(), [](int32_t id, Utils::Properties& out) {
    if (id == 1) return answerValue<Utils::IntegerProperty>(out, 5);
    if (id == 2) return;  // answered, but without a value
    throw Utils::Exception(id, L"код " + std::to_wstring(id));
  });
  SettingsReport report(&device);
  const std::vector<SettingRecord> records = readAllSettings(report);
  // Seven failing reads and two answered ones make nine: no failure may stop the walk. One record
  // remains, as setting 2 answered without a value.
  EXPECT_EQ(device.reads.size(), std::size(kSkipped) + 2);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].id, 1);
  EXPECT_EQ(records[0].value, L"5");
}

TEST(SettingsReport, AnyOtherReadErrorEndsTheBeginUnchanged) {
  const Quen::KKTParameter kTable[] = {{.number = 1, .name = L"a", .uiType = "int"},
                                       {.number = 2, .name = L"b", .uiType = "int"},
                                       {.number = 3, .name = L"c", .uiType = "int"},
                                       {.number = -1}};
  // 30 is in the list because it is also the end-of-records code: coming from a read it must still
  // fail beginReport and not pass for an empty set.
  for (int code : {2, 8, 30, 231}) {
    SCOPED_TRACE(code);
    Testing::TestScript script;
    SettingsDevice device(script, kTable, [code](int32_t id, Utils::Properties& out) {
      // Fails in the middle on purpose: setting 1 is already read, and setting 3 must not be asked
      // for any more.
      if (id == 2) throw Utils::Exception(code, L"Нет связи");
      answerValue<Utils::IntegerProperty>(out, 1);
    });
    SettingsReport report(&device);
    OwnedProperties begin;
    EXPECT_DRIVER_ERROR(report.beginReport(begin), code, L"Нет связи");
    EXPECT_TRUE(begin.empty());
    EXPECT_EQ(device.reads, (std::vector<int32_t>{1, 2}));
    expectNoMoreData(report);  // the setting read before the failure is not handed out
  }
}

}  // namespace
}  // namespace Plix10::FiscalPrinter
