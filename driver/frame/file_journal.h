// The document journal of a computer without the application's database:
// a folder per fiscal storage under DocumentsJournalPath, one file per
// document named by its number. A file holds the shift, the date-time as
// the driver keeps it and the document, as bytes or as printed lines; it is
// written whole to a temporary file and renamed into place, so a reader
// never sees half a document and storing a number again replaces it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "driver/frame/journal.h"

namespace Plix10::FiscalPrinter::Journal {

class FileJournal : public IJournal {
 public:
  // Fails with 199 "БД документов не настроена" when the journal is off or
  // has no folder. Creates nothing yet.
  explicit FileJournal(const Settings& settings);

  void writeDocumentLines(const std::wstring& fnSerial, int32_t shift, int32_t number, const Lines& lines,
                          time_t dateTime) override;
  std::vector<Lines> getDocumentsLinesByNumbers(const std::wstring& fnSerial, uint32_t first, uint32_t last) override;
  std::vector<Lines> getDocumentsLinesByShifts(const std::wstring& fnSerial, uint32_t first, uint32_t last) override;
  void writeDocument(const std::wstring& fnSerial, int32_t shift, int32_t number, const Utils::CmdBuf& data,
                     time_t dateTime) override;
  std::vector<Utils::CmdBuf> getDocumentsByNumbers(const std::wstring& fnSerial, uint32_t first,
                                                   uint32_t last) override;
  std::vector<Utils::CmdBuf> getDocumentsByShifts(const std::wstring& fnSerial, uint32_t first, uint32_t last) override;

  // One stored file as read back.
  struct Entry {
    uint32_t number = 0;
    int32_t shift = 0;
    int64_t dateTime = 0;
    bool lineForm = false;
    Utils::CmdBuf data;
    Lines lines;
  };

 private:
  enum class Key { Number, Shift };

  std::filesystem::path storageFolder(const std::wstring& fnSerial) const;
  void store(const std::wstring& fnSerial, int32_t number, const std::string& content);
  // The entries of one storage whose key lies in the range, by number.
  std::vector<Entry> select(const std::wstring& fnSerial, Key key, uint32_t first, uint32_t last) const;

  std::filesystem::path root_;
};

}  // namespace Plix10::FiscalPrinter::Journal
