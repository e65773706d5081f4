// The document journal against the application's Java journal double.
#include "driver/frame/android_journal.h"

#include <memory>
#include <string>
#include <vector>

#include "driver/scripts/zone_scope_test_util.h"
#include "tests/jvm_android/android_test_support.h"

namespace Plix10::FiscalPrinter::Journal {
namespace {

using Testing::failureOf;
namespace Jvm = Testing::Jvm;
namespace Script = Testing::Jvm::Script;

const std::wstring kStorage = L"9999078900001234";

// The defaults describe a journal that can be opened; the construction test turns the flag off or
// empties the path to break one condition.
Settings journalSettings(bool on = true, const std::wstring& path = L"/data/journal.db") {
  Settings settings;
  settings.UseDocumentsJournal = on;
  settings.DocumentsJournalPath = path;
  return settings;
}

// The length comes from the string and not from a terminator, so zero bytes inside the text would
// be kept.
Utils::CmdBuf bytesOf(const std::string& text) {
  return Utils::CmdBuf(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

std::string textOf(const Utils::CmdBuf& bytes) {
  return std::string(reinterpret_cast<const char*>(bytes.constData()), bytes.size());
}

// The mark after each document makes one comparison cover contents, order and count: two documents
// read as "aa;bb;", and an empty one would show as a lone ";".
std::string texts(const std::vector<Utils::CmdBuf>& documents) {
  std::string all;
  for (const auto& document : documents) all += textOf(document) + ";";
  return all;
}

// The four numeric attributes differ from one another, so two fields swapped on the way to Java or
// back would be noticed.
IJournal::DocumentLine line(const std::wstring& text, bool doubleWidth = false) {
  IJournal::DocumentLine made;
  made.font = 2;
  made.height = 3;
  made.linespacing = 4;
  made.brightness = 5;
  made.doubleWidth = doubleWidth;
  made.text = text;
  return made;
}

class JournalOnJvm : public Testing::AndroidOnJvm {
 protected:
  // Each call builds a new journal, and with it a new Java object, through the same factory the
  // driver uses.
  std::unique_ptr<IJournal> journal() { return IJournal::get(journalSettings()); }

  // Makes a Java object through the double's static parse and prepares it
  // as the answer of a journal method.
  void prepare(const char* method, const char* className, const char* signature, const std::string& layout,
               jint size = 0) {
    JNIEnv* jni = env();
    Jvm::LocalFrame frame;
    jclass owner = jni->FindClass(className);
    jmethodID parse = jni->GetStaticMethodID(owner, "parse", signature);
    jobject answer = std::string(signature).find('I') != std::string::npos
                         ? jni->CallStaticObjectMethod(owner, parse, Jvm::text(layout), size)
                         : jni->CallStaticObjectMethod(owner, parse, Jvm::text(layout));
    // A failed assertion leaves only this helper; the calling test carries on without the prepared
    // answer.
    ASSERT_FALSE(jni->ExceptionCheck());
    ASSERT_NE(answer, nullptr);
    // The object is a local reference, so it is handed to the script while the frame is still
    // open.
    Script::answerObject(std::string("Journal.") + method, answer);
  }
  // The layout has lines separated by "|", each made of number, font, height, linespacing,
  // brightness, doubleWidth and text, separated by commas.
  void prepareLines(const char* method, const std::string& layout) {
    prepare(method, "ru/quen/vkd10/plix/journal/Document", "(Ljava/lang/String;)Lru/quen/vkd10/plix/journal/Document;",
            layout);
  }
  // The layout lists byte arrays in hex, so "6161" is "aa"; nothing between two commas is an empty
  // array and "-" a null one. The size is given separately, so it can disagree with the number of
  // arrays.
  void prepareData(const char* method, const std::string& layout, jint size) {
    prepare(method, "ru/quen/vkd10/plix/journal/DocumentsData",
            "(Ljava/lang/String;I)Lru/quen/vkd10/plix/journal/DocumentsData;", layout, size);
  }
};

TEST_F(JournalOnJvm, FactoryGivesTheJavaJournalForThePath) {
  auto made = journal();
  EXPECT_NE(dynamic_cast<AndroidJournal*>(made.get()), nullptr);
  ASSERT_EQ(Script::calls("Journal.<init>"), 1);
  // The constructor takes the application context first and the database path second.
  EXPECT_NE(Script::argument("Journal.<init>", 0, 0), "null");
  EXPECT_EQ(Script::argument("Journal.<init>", 0, 1), "/data/journal.db");
}

TEST_F(JournalOnJvm, ConstructionChecksInTheirOrder) {
  // An empty constructorFailure lets the Java constructor succeed, so the error must then come
  // from the checks before it.
  struct Case {
    bool context;
    bool on;
    const wchar_t* path;
    const char* constructorFailure;
    int code;
    const wchar_t* description;
  };
  const Case cases[] = {
      {false, false, L"", "", LIBPLIX_ERROR_INTERNAL, L""},  // no context comes first
      {true, true, L"", "", LIBPLIX_ERROR_JOURNAL, L"БД документов не настроена"},
      {true, false, L"/data/journal.db", "", LIBPLIX_ERROR_JOURNAL, L"БД документов не настроена"},
      {true, true, L"/data/journal.db", "database is locked", LIBPLIX_ERROR_INTERNAL, L""},
  };
  for (const Case& c : cases) {
    Script::reset();
    Jvm::LocalFrame frame;
    Utils::Android::setAndroidContext(c.context ? Jvm::newObject("android/content/Context") : nullptr);
    // Reached by the last row alone: its settings are valid, so the failure comes from Java.
    if (*c.constructorFailure) Script::fail("Journal.<init>", c.constructorFailure);
    const auto error = failureOf([&] { IJournal::get(journalSettings(c.on, c.path)); });
    EXPECT_EQ(error.code(), c.code) << c.path;
    // A constructor that throws gives the internal code and no description, unlike a failing
    // operation, which gives the journal code and the Java text.
    EXPECT_EQ(error.description(), c.description);
    EXPECT_FALSE(env()->ExceptionCheck());
  }
}

TEST_F(JournalOnJvm, BytesGoInAndComeBackByNumberAndByShift) {
  auto made = journal();
  made->writeDocument(kStorage, 1, 10, bytesOf("ten"), 0);
  made->writeDocument(kStorage, 1, 11, bytesOf("eleven"), 0);
  made->writeDocument(kStorage, 2, 12, bytesOf("twelve"), 0);
  // The same shift and number under another storage; the reads below must not return it.
  made->writeDocument(L"another storage", 1, 11, bytesOf("other"), 0);
  EXPECT_EQ(Script::argument("Journal.writeDocument", 1, 0), "9999078900001234");
  EXPECT_EQ(Script::argument("Journal.writeDocument", 1, 1), "1");
  EXPECT_EQ(Script::argument("Journal.writeDocument", 1, 2), "11");
  // The script records a byte array by its length: "eleven" is 6 bytes.
  EXPECT_EQ(Script::argument("Journal.writeDocument", 1, 3), "6");
  EXPECT_EQ(texts(made->getDocumentsByNumbers(kStorage, 11, 11)), "eleven;");
  // Both ends of a range are included, and a range of numbers may cross shifts: 12 belongs to
  // shift 2.
  EXPECT_EQ(texts(made->getDocumentsByNumbers(kStorage, 10, 12)), "ten;eleven;twelve;");
  EXPECT_EQ(texts(made->getDocumentsByShifts(kStorage, 2, 2)), "twelve;");
  EXPECT_EQ(Script::argument("Journal.getDocumentsByShifts", 0, 1), "2");
  // A new journal for the next piece of work sees what the last one wrote.
  EXPECT_EQ(texts(journal()->getDocumentsByNumbers(kStorage, 10, 10)), "ten;");
}

TEST_F(JournalOnJvm, NumbersTravelAsJavaIntsUnchanged) {
  // Java has no unsigned int, so the 32 bits are kept and the sign changes: 0xFFFFFFFF arrives as
  // -1 and 0x80000000 as -2147483648. Clamping or rejecting large numbers would break this.
  journal()->getDocumentsByNumbers(kStorage, 0xFFFFFFFFu, 0x80000000u);
  EXPECT_EQ(Script::argument("Journal.getDocumentsByNumbers", 0, 1), "-1");
  EXPECT_EQ(Script::argument("Journal.getDocumentsByNumbers", 0, 2), "-2147483648");
}

TEST_F(JournalOnJvm, LinesGoInWithEveryAttribute) {
  auto made = journal();
  // The emoji lies outside the 16-bit range and is a surrogate pair in Java. It must arrive as one
  // character, the four UTF-8 bytes F0 9F 98 80, and not as two separately encoded halves.
  made->writeDocumentLines(kStorage, 3, 7, {line(L"ИТОГ \U0001F600", true), line(L"спасибо")}, 0);
  // number (unset, 0), font, height, linespacing, brightness, doubleWidth, text
  EXPECT_EQ(Script::argument("Journal.writeDocumentLines", 0, 3),
            "0,2,3,4,5,1,ИТОГ \xF0\x9F\x98\x80|0,2,3,4,5,0,спасибо");
  const auto read = made->getDocumentsLinesByNumbers(kStorage, 7, 7);
  ASSERT_EQ(read.size(), 1u);
  ASSERT_EQ(read[0].size(), 2u);
  EXPECT_EQ(read[0][0].text, L"ИТОГ \U0001F600");
  EXPECT_TRUE(read[0][0].doubleWidth);
  EXPECT_FALSE(read[0][1].doubleWidth);
  EXPECT_EQ(read[0][1].font, 2);
  EXPECT_EQ(read[0][1].height, 3);
  EXPECT_EQ(read[0][1].linespacing, 4);
  EXPECT_EQ(read[0][1].brightness, 5);
  EXPECT_EQ(made->getDocumentsLinesByShifts(kStorage, 3, 3).size(), 1u);
}

TEST_F(JournalOnJvm, EmptyLineListStillReachesJava) {
  // An empty list must not be taken for nothing to do: the call is made, with no lines.
  journal()->writeDocumentLines(kStorage, 1, 1, {}, 0);
  ASSERT_EQ(Script::calls("Journal.writeDocumentLines"), 1);
  EXPECT_EQ(Script::argument("Journal.writeDocumentLines", 0, 3), "");
}

TEST_F(JournalOnJvm, LinesAreGroupedByRunsOfOneNumber) {
  auto made = journal();
  // Numbers 5, 5, 6, 5: three documents; doubleWidth 7 reads as true.
  prepareLines("getDocumentsLinesByNumbers", "5,1,1,1,1,0,a|5,1,1,1,1,7,b|6,1,1,1,1,0,c|5,1,1,1,1,0,d");
  const auto documents = made->getDocumentsLinesByNumbers(kStorage, 1, 9);
  // A document ends where the number changes from one line to the next. The last 5 follows a 6, so
  // it starts a third document instead of joining the first two lines.
  ASSERT_EQ(documents.size(), 3u);
  EXPECT_EQ(documents[0].size(), 2u);
  EXPECT_EQ(documents[1].size(), 1u);
  EXPECT_EQ(documents[2].size(), 1u);
  EXPECT_TRUE(documents[0][1].doubleWidth);
  EXPECT_EQ(documents[1][0].text, L"c");
  EXPECT_EQ(documents[2][0].text, L"d");

  prepareLines("getDocumentsLinesByShifts", "");
  EXPECT_TRUE(made->getDocumentsLinesByShifts(kStorage, 1, 9).empty());
  // A null result is treated like an empty one: no documents and no error.
  Script::answer("Journal.getDocumentsLinesByShifts", "null");
  EXPECT_TRUE(made->getDocumentsLinesByShifts(kStorage, 1, 9).empty());
}

TEST_F(JournalOnJvm, BrokenDocumentsDataReadsAsFewerDocuments) {
  struct Case {
    const char* layout;
    // The count Java claims, which the reader has to respect: with 0 or -3 nothing is read,
    // although two arrays are there.
    int size;
    const char* want;
  };
  const Case cases[] = {
      {"6161,6262", 2, "aa;bb;"},   {"6161,6262", 0, ""},
      {"6161,6262", -3, ""},        {"6161,,6363", 3, "aa;cc;"},  // a zero-length array is skipped
      {"6161,-,6363", 3, "aa;cc;"},                               // so is a null one
  };
  auto made = journal();
  for (const Case& c : cases) {
    prepareData("getDocumentsByNumbers", c.layout, c.size);
    EXPECT_EQ(texts(made->getDocumentsByNumbers(kStorage, 1, 1)), c.want) << c.layout << " " << c.size;
  }
  Script::answer("Journal.getDocumentsByShifts", "null");
  EXPECT_TRUE(made->getDocumentsByShifts(kStorage, 1, 1).empty());
}

TEST_F(JournalOnJvm, JavaFailureOfEveryOperationIs199WithItsText) {
  auto made = journal();
  using Run = std::function<void()>;
  // The operations share one journal, so each one after the first also runs on an object that has
  // already seen a failure.
  const std::pair<const char*, Run> operations[] = {
      {"writeDocument", [&] { made->writeDocument(kStorage, 1, 1, bytesOf("x"), 0); }},
      {"writeDocumentLines", [&] { made->writeDocumentLines(kStorage, 1, 1, {line(L"x")}, 0); }},
      {"getDocumentsByNumbers", [&] { made->getDocumentsByNumbers(kStorage, 1, 1); }},
      {"getDocumentsByShifts", [&] { made->getDocumentsByShifts(kStorage, 1, 1); }},
      {"getDocumentsLinesByNumbers", [&] { made->getDocumentsLinesByNumbers(kStorage, 1, 1); }},
      {"getDocumentsLinesByShifts", [&] { made->getDocumentsLinesByShifts(kStorage, 1, 1); }},
  };
  for (const auto& [method, run] : operations) {
    Script::fail(std::string("Journal.") + method, "disk full");
    const auto error = failureOf(run);
    EXPECT_EQ(error.code(), LIBPLIX_ERROR_JOURNAL) << method;
    EXPECT_EQ(error.description(), L"Ошибка: java.lang.IllegalStateException: disk full") << method;
    // The exception has to be cleared once its text is taken, or the next operation would start
    // with it pending.
    EXPECT_FALSE(env()->ExceptionCheck()) << method;
  }
  // The journal stays usable after its failures.
  Script::reset();
  made->writeDocument(kStorage, 1, 1, bytesOf("x"), 0);
  EXPECT_EQ(texts(made->getDocumentsByNumbers(kStorage, 1, 1)), "x;");
}

TEST_F(JournalOnJvm, DriverClockBecomesTheRealInstant) {
  // Three hours east of UTC, with no daylight saving.
  Testing::ZoneScope zone("<+03>-3");
  auto made = journal();
  // The driver's clock holds local time counted as if it were UTC. Local midnight at +3 is 10800
  // seconds too far ahead, so 1704067200 becomes 1704056400, and Java gets it in milliseconds.
  const time_t newYear = 1704067200;  // 2024-01-01 00:00:00 as the driver counts it
  made->writeDocument(kStorage, 1, 1, bytesOf("x"), newYear);
  made->writeDocumentLines(kStorage, 1, 2, {}, newYear);
  // 2023-12-31 21:00:00 UTC.
  EXPECT_EQ(Script::argument("Journal.writeDocument", 0, 4), "1704056400000");
  EXPECT_EQ(Script::argument("Journal.writeDocumentLines", 0, 4), "1704056400000");
}

TEST_F(JournalOnJvm, ThousandsOfOperationsLeaveNoReferenceBehind) {
  auto made = journal();
  const Utils::CmdBuf document(std::vector<uint8_t>(4096, 0x5A));
  const IJournal::Lines lines = {line(L"a"), line(L"b"), line(L"c")};
  // Four documents of each kind are stored beforehand, because the first round of the loop below
  // already expects to read four.
  for (int i = 0; i < 4; ++i) {
    made->writeDocument(kStorage, 1, i, document, 0);
    made->writeDocumentLines(kStorage, 2, 100 + i, lines, 0);
  }
  for (int i = 0; i < 1500; ++i) {
    // This clears the script but not the stored documents: the reads below still find all four.
    Script::reset();
    // The remainder reuses numbers 0 to 3, and 100 to 103 for lines, so documents are replaced and
    // the counts stay at four however long the loop runs.
    made->writeDocument(kStorage, 1, i % 4, document, 0);
    made->writeDocumentLines(kStorage, 2, 100 + i % 4, lines, 0);
    ASSERT_EQ(made->getDocumentsByNumbers(kStorage, 0, 3).size(), 4u);
    ASSERT_EQ(made->getDocumentsLinesByShifts(kStorage, 2, 2).size(), 4u);
  }
}

}  // namespace
}  // namespace Plix10::FiscalPrinter::Journal
