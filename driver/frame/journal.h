// The document journal: copies of the register's fiscal documents kept
// outside the register, keyed by the fiscal storage's number, the shift and
// the document number. A user makes one with get() for one piece of work and
// destroys it after. Every operation fails with a driver error.
#pragma once

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "driver/frame/settings.h"
#include "driver/utils/cmd_buf.h"

namespace Plix10::FiscalPrinter::Journal {

class IJournal {
 public:
  // One printed line with its print attributes.
  struct DocumentLine {
    int32_t font = 0;
    int32_t height = 0;
    int32_t linespacing = 0;
    int32_t brightness = 0;
    bool doubleWidth = false;
    std::wstring text;
  };
  using Lines = std::vector<DocumentLine>;

  virtual ~IJournal() = default;

  // The operations in the order every implementation keeps them. Ranges are
  // inclusive at both ends; reads answer in ascending document number.
  virtual void writeDocumentLines(const std::wstring& fnSerial, int32_t shift, int32_t number, const Lines& lines,
                                  time_t dateTime) = 0;
  virtual std::vector<Lines> getDocumentsLinesByNumbers(const std::wstring& fnSerial, uint32_t first,
                                                        uint32_t last) = 0;
  virtual std::vector<Lines> getDocumentsLinesByShifts(const std::wstring& fnSerial, uint32_t first, uint32_t last) = 0;
  virtual void writeDocument(const std::wstring& fnSerial, int32_t shift, int32_t number, const Utils::CmdBuf& data,
                             time_t dateTime) = 0;
  virtual std::vector<Utils::CmdBuf> getDocumentsByNumbers(const std::wstring& fnSerial, uint32_t first,
                                                           uint32_t last) = 0;
  virtual std::vector<Utils::CmdBuf> getDocumentsByShifts(const std::wstring& fnSerial, uint32_t first,
                                                          uint32_t last) = 0;

  // The journal of this platform for these settings; a journal that is
  // switched off or has no place fails with 199. Never null.
  static std::unique_ptr<IJournal> get(const Settings& settings);
};

}  // namespace Plix10::FiscalPrinter::Journal
