// One process, two platforms: the factories ask at each call whether a
// Java machine is stored, so the same process makes the Java-backed
// journal and HTTP client while one is, and the Linux ones after it goes.
#include <memory>

#include "driver/frame/android_journal.h"
#include "driver/frame/file_journal.h"
#include "driver/ports/android_web_client.h"
#include "driver/ports/linux_web_client.h"
#include "tests/jvm_android/android_test_support.h"

namespace Plix10 {
namespace {

using FiscalPrinter::Journal::IJournal;

class PlatformSwitch : public Testing::AndroidOnJvm {};

TEST_F(PlatformSwitch, FactoriesFollowTheStoredMachine) {
  FiscalPrinter::Settings settings;
  settings.UseDocumentsJournal = true;
  settings.DocumentsJournalPath = L"/data/journal.db";

  EXPECT_NE(dynamic_cast<FiscalPrinter::Journal::AndroidJournal*>(IJournal::get(settings).get()), nullptr);
  EXPECT_NE(dynamic_cast<Web::AndroidWebClient*>(Web::WebClient::create().get()), nullptr);

  Utils::Java::setJavaVM(nullptr);
  EXPECT_NE(dynamic_cast<FiscalPrinter::Journal::FileJournal*>(IJournal::get(settings).get()), nullptr);
  EXPECT_NE(dynamic_cast<Web::LinuxWebClient*>(Web::WebClient::create().get()), nullptr);
  Utils::Java::setJavaVM(Testing::Jvm::machine());
}

}  // namespace
}  // namespace Plix10
