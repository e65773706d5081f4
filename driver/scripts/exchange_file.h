// The one file through which a "methodCall" task passes a file's content to
// and from a driver function: "tmp.out" in the driver's home folder, shared
// by every handle of the process. Whoever uses it holds ExchangeFileLock from
// writing it to reading it back, so that two handles' calls (the web server
// runs one worker per register) never see each other's content.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Plix10::FiscalPrinter::Tasks {

// Process-wide and recursive: a task that calls libplix_process_json again on
// its own thread may take it once more.
class ExchangeFileLock {
 public:
  ExchangeFileLock();
  ~ExchangeFileLock();
  ExchangeFileLock(const ExchangeFileLock&) = delete;
  ExchangeFileLock& operator=(const ExchangeFileLock&) = delete;
};

// Whether a thread other than the caller holds the file now.
bool exchangeFileHeldElsewhere();

// The file's full path.
std::wstring exchangeFilePath();

// Replaces the content; a file that cannot be written is left as it is.
void writeExchangeFile(const std::vector<uint8_t>& content);

// The content; empty when the file is missing, empty or unreadable.
std::vector<uint8_t> readExchangeFile();

}  // namespace Plix10::FiscalPrinter::Tasks
