// The document journal of the Android build: the hosting application's
// document database, reached through its Java journal classes. The journal
// object lives from construction to destruction; everything else (classes,
// method identifiers, arrays, strings) is taken anew by each operation and
// given back before it returns.
#pragma once

#include <memory>
#include <string>

#include "driver/frame/journal.h"

namespace Plix10::Utils::Java {
class ObjectWrapper;
}

namespace Plix10::FiscalPrinter::Journal {

inline constexpr const char* JournalClass = "ru/quen/vkd10/plix/journal/Journal";
inline constexpr const char* DocumentClass = "ru/quen/vkd10/plix/journal/Document";
inline constexpr const char* DocumentLineClass = "ru/quen/vkd10/plix/journal/Document$DocumentLine";
inline constexpr const char* DocumentsDataClass = "ru/quen/vkd10/plix/journal/DocumentsData";

class AndroidJournal : public IJournal {
 public:
  // In this order: 6 without an application context; 199 "БД документов не
  // настроена" when the journal is off or has no path; 6 when the
  // application has no journal class or cannot make the journal.
  explicit AndroidJournal(const Settings& settings);
  ~AndroidJournal() override;

  // Every operation fails with 199: "Ошибка: %ls" with the Java exception's
  // text, or the missing class named. A null answer from Java reads as no
  // documents.
  void writeDocumentLines(const std::wstring& fnSerial, int32_t shift, int32_t number, const Lines& lines,
                          time_t dateTime) override;
  std::vector<Lines> getDocumentsLinesByNumbers(const std::wstring& fnSerial, uint32_t first, uint32_t last) override;
  std::vector<Lines> getDocumentsLinesByShifts(const std::wstring& fnSerial, uint32_t first, uint32_t last) override;
  void writeDocument(const std::wstring& fnSerial, int32_t shift, int32_t number, const Utils::CmdBuf& data,
                     time_t dateTime) override;
  std::vector<Utils::CmdBuf> getDocumentsByNumbers(const std::wstring& fnSerial, uint32_t first,
                                                   uint32_t last) override;
  std::vector<Utils::CmdBuf> getDocumentsByShifts(const std::wstring& fnSerial, uint32_t first, uint32_t last) override;

 private:
  std::vector<Lines> readLines(const char* method, const std::wstring& fnSerial, uint32_t first, uint32_t last);
  std::vector<Utils::CmdBuf> readDocuments(const char* method, const std::wstring& fnSerial, uint32_t first,
                                           uint32_t last);

  std::unique_ptr<Utils::Java::ObjectWrapper> journal_;
};

}  // namespace Plix10::FiscalPrinter::Journal
