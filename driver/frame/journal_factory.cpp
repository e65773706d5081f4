// The platform's journal. The application's database on Android joins here
// with the Java bridge; everywhere else the journal is a folder of files.
#include "driver/frame/android_journal.h"
#include "driver/frame/file_journal.h"
#include "driver/frame/journal.h"
#include "driver/platform/java_vm.h"

namespace Plix10::FiscalPrinter::Journal {

std::unique_ptr<IJournal> IJournal::get(const Settings& settings) {
  if (Utils::Java::javaMode()) return std::make_unique<AndroidJournal>(settings);
  return std::make_unique<FileJournal>(settings);
}

}  // namespace Plix10::FiscalPrinter::Journal
