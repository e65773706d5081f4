// What the driver answers when the application lacks one of its Java
// classes. A class once found stays registered for the process, so each
// suite runs in its own test entry whose class path lacks those classes.
#include <memory>

#include "driver/frame/android_journal.h"
#include "driver/ports/android_bluetooth_port.h"
#include "driver/ports/android_web_client.h"
#include "tests/jvm_android/android_test_support.h"

namespace Plix10 {
namespace {

using FiscalPrinter::Journal::IJournal;
using Testing::failureOf;
namespace Script = Testing::Jvm::Script;

// Checks how the port, the HTTP client and the journal answer when Java classes are absent, in
// three suites that each expect a different set to be missing. Without the main classes the
// objects cannot be made or initialised at all. Without the data classes they are made normally
// and the single operation fails: a post answers -1, while a journal operation throws an error
// naming the class it could not load. The base fixture still works in the first suite because its
// reset calls skip a double that is not found.
FiscalPrinter::Settings journalSettings() {
  FiscalPrinter::Settings settings;
  settings.UseDocumentsJournal = true;
  settings.DocumentsJournalPath = L"/data/journal.db";
  return settings;
}

// Makes a new journal for each operation. Creation stands outside failureOf, so a journal that
// cannot be made fails the test instead of passing for the operation's own error.
Utils::Exception journalFailure(const std::function<void(IJournal&)>& operation) {
  auto journal = IJournal::get(journalSettings());
  return failureOf([&] { operation(*journal); });
}

// Class path without BluetoothPort, WebClient and Journal.
class WithoutApplicationClasses : public Testing::AndroidOnJvm {};

TEST_F(WithoutApplicationClasses, NothingIsMadeAndNothingStaysPending) {
  EXPECT_EQ(failureOf([] { Ports::AndroidBluetoothPort port; }).code(), LIBPLIX_ERROR_INTERNAL);
  // The client reports the missing class by returning false, where the port and the journal throw.
  EXPECT_FALSE(Web::AndroidWebClient().init());
  const auto error = failureOf([] { IJournal::get(journalSettings()); });
  EXPECT_EQ(error.code(), LIBPLIX_ERROR_INTERNAL);
  EXPECT_EQ(error.description(), L"");
}

// Class path without Request, DocumentsData and Document$DocumentLine.
class WithoutDataClasses : public Testing::AndroidOnJvm {};

TEST_F(WithoutDataClasses, PostWithoutRequestClassIsMinusOne) {
  Web::AndroidWebClient client;
  ASSERT_TRUE(client.init());
  const Web::Response answer = client.postJson("h", "/", Web::Request{"{}"}, true);
  // The caller gets -1 in place of an HTTP status, and no exception: one thrown here would escape
  // the test.
  EXPECT_EQ(answer.code, -1);
  EXPECT_EQ(answer.body, "");
  EXPECT_EQ(Script::calls("WebClient.post"), 0);
}

TEST_F(WithoutDataClasses, JournalOperationsNameTheMissingClass) {
  const std::wstring noData = L"Ошибка: не удалось загрузить класс ru/quen/vkd10/plix/journal/DocumentsData";
  const std::wstring noLine = L"Ошибка: не удалось загрузить класс ru/quen/vkd10/plix/journal/Document$DocumentLine";
  // DocumentsData is absent in this suite too, yet the line reads are expected to name
  // Document$DocumentLine, so that is the lookup that stops them.
  const std::pair<std::function<void(IJournal&)>, std::wstring> cases[] = {
      {[](IJournal& j) { j.getDocumentsByNumbers(L"1", 1, 1); }, noData},
      {[](IJournal& j) { j.getDocumentsByShifts(L"1", 1, 1); }, noData},
      {[](IJournal& j) { j.writeDocumentLines(L"1", 1, 1, {}, 0); }, noLine},
      {[](IJournal& j) { j.getDocumentsLinesByNumbers(L"1", 1, 1); }, noLine},
      {[](IJournal& j) { j.getDocumentsLinesByShifts(L"1", 1, 1); }, noLine},
  };
  for (const auto& [operation, description] : cases) {
    const auto error = journalFailure(operation);
    // A journal that exists but cannot do the operation gives the journal code, unlike the
    // internal error of a journal that cannot be made.
    EXPECT_EQ(error.code(), LIBPLIX_ERROR_JOURNAL);
    EXPECT_EQ(error.description(), description);
    EXPECT_FALSE(env()->ExceptionCheck());
  }
  // The byte form needs none of them.
  EXPECT_EQ(journalFailure([](IJournal& j) { j.writeDocument(L"1", 1, 1, Utils::CmdBuf(), 0); }).code(), 0);
}

// Class path without Response and Document.
class WithoutDocumentClass : public Testing::AndroidOnJvm {};

TEST_F(WithoutDocumentClass, PostWithoutResponseClassIsMinusOne) {
  Web::AndroidWebClient client;
  ASSERT_TRUE(client.init());
  // Only the code is fixed here; whether the Java post ran before the class was missed is not
  // checked.
  EXPECT_EQ(client.postJson("h", "/", Web::Request{"{}"}, false).code, -1);
}

TEST_F(WithoutDocumentClass, LineOperationsNameTheDocumentClass) {
  const std::wstring noDocument = L"Ошибка: не удалось загрузить класс ru/quen/vkd10/plix/journal/Document";
  // The vector type is spelled out because each lambda has a type of its own, and a bare braced
  // list of them could not be deduced.
  for (const auto& operation : std::vector<std::function<void(IJournal&)>>{
           [](IJournal& j) { j.writeDocumentLines(L"1", 1, 1, {}, 0); },
           [](IJournal& j) { j.getDocumentsLinesByNumbers(L"1", 1, 1); },
           [](IJournal& j) { j.getDocumentsLinesByShifts(L"1", 1, 1); },
       }) {
    const auto error = journalFailure(operation);
    EXPECT_EQ(error.code(), LIBPLIX_ERROR_JOURNAL);
    // The write is given an empty fourth argument and still fails, so having nothing to convert
    // does not spare it the class lookup.
    EXPECT_EQ(error.description(), noDocument);
  }
}

}  // namespace
}  // namespace Plix10
