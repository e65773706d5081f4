// A document journal for tests: keeps what is written in memory, counts the
// journals made, and fails its writes when told to.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "driver/frame/journal.h"
#include "driver/protocol5/link/quen50_fiscal_printer.h"
#include "driver/utils/exception.h"

namespace Plix10::FiscalPrinter::Quen::Testing {

// Outlives any single journal: the test and the journals hold it together, so entries and the
// count carry over when another journal is made from the same record.
struct JournalRecord {
  struct Entry {
    std::wstring fnSerial;
    int32_t shift = 0;
    int32_t number = 0;
    Utils::CmdBuf data;
    time_t dateTime = 0;
  };
  std::vector<Entry> entries;
  int made = 0;
  // While set, writeDocument throws error 199; the read methods still answer from the entries.
  bool failWrites = false;
};

class RecordingJournal : public Journal::IJournal {
 public:
  explicit RecordingJournal(std::shared_ptr<JournalRecord> record) : record_(std::move(record)) { ++record_->made; }

  void writeDocumentLines(const std::wstring&, int32_t, int32_t, const Lines&, time_t) override {}
  std::vector<Lines> getDocumentsLinesByNumbers(const std::wstring&, uint32_t, uint32_t) override { return {}; }
  std::vector<Lines> getDocumentsLinesByShifts(const std::wstring&, uint32_t, uint32_t) override { return {}; }
  void writeDocument(const std::wstring& fnSerial, int32_t shift, int32_t number, const Utils::CmdBuf& data,
                     time_t dateTime) override {
    // Thrown before the entry is added, so a failed write leaves no trace in the record.
    if (record_->failWrites) throw Utils::Exception(199, L"Ошибка: диск полон");
    record_->entries.push_back({fnSerial, shift, number, data, dateTime});
  }
  // Both bounds are inclusive, and documents come back in the order they were written, not sorted
  // by number. A number written twice is returned twice; no match gives an empty list.
  std::vector<Utils::CmdBuf> getDocumentsByNumbers(const std::wstring& fnSerial, uint32_t first,
                                                   uint32_t last) override {
    std::vector<Utils::CmdBuf> found;
    for (const auto& entry : record_->entries) {
      const auto number = static_cast<uint32_t>(entry.number);
      if (entry.fnSerial == fnSerial && number >= first && number <= last) found.push_back(entry.data);
    }
    return found;
  }
  std::vector<Utils::CmdBuf> getDocumentsByShifts(const std::wstring&, uint32_t, uint32_t) override { return {}; }

 private:
  std::shared_ptr<JournalRecord> record_;
};

// The lambda holds its own reference to the record and ignores the settings, so journals made
// under different settings still write to one place.
inline Quen50FiscalPrinter::JournalFactory recordingJournals(std::shared_ptr<JournalRecord> record) {
  return [record](const Settings&) { return std::make_unique<RecordingJournal>(record); };
}

}  // namespace Plix10::FiscalPrinter::Quen::Testing
