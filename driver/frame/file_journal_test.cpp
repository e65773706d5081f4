/*
 * Runs the journal against real folders on disk, through IJournal::get as callers do. Each test
 * gets its own folder from the fixture, writes documents, reads them back by number or by shift
 * and, where the layout matters, looks at the files directly. Failures are caught by failureOf and
 * compared by code, so a call that wrongly succeeds is seen as well.
 */
#include "driver/frame/file_journal.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "driver/utils/exception.h"

namespace Plix10::FiscalPrinter::Journal {
namespace {

namespace fs = std::filesystem;

const std::wstring kStorage = L"9999078900012345";

Utils::CmdBuf bytesOf(const std::string& text) { return Utils::CmdBuf::fromString(text); }
std::string textOf(const Utils::CmdBuf& buffer) {
  const auto bytes = buffer.buffer();
  return std::string(bytes.begin(), bytes.end());
}

class FileJournalTest : public ::testing::Test {
 protected:
  // The process id and test name keep parallel runs apart, and clearing first removes what an
  // interrupted run left. The journal sits one level down, in db, so that a test can also look
  // beside it for files that got out.
  void SetUp() override {
    const char* base = std::getenv("PLIX_TEST_TMP");
    folder = fs::path(base ? base : fs::temp_directory_path().string()) /
             ("journal_" + std::to_string(::getpid()) + "_" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name()) /
             "db";
    fs::remove_all(folder.parent_path());
    settings.UseDocumentsJournal = true;
    settings.DocumentsJournalPath = folder.wstring();
  }
  void TearDown() override { fs::remove_all(folder.parent_path()); }

  // Returns code 0 when the call throws nothing, so a comparison with 199 then fails. Exceptions
  // of other types pass through and fail the test by themselves.
  template <class Call>
  static Utils::Exception failureOf(Call&& call) {
    try {
      call();
    } catch (const Utils::Exception& error) {
      return error;
    }
    return Utils::Exception(0, L"");
  }

  fs::path folder;
  Settings settings;
};

TEST_F(FileJournalTest, AJournalSwitchedOffOrWithoutAFolderIsNotConfigured) {
  // Either condition alone must be enough: switched off with a folder given, and switched on with
  // an empty path.
  for (const auto& [use, path] : {std::pair{false, folder.wstring()}, std::pair{true, std::wstring()}}) {
    Settings off = settings;
    off.UseDocumentsJournal = use;
    off.DocumentsJournalPath = path;
    const auto error = failureOf([&] { IJournal::get(off); });
    EXPECT_EQ(error.code(), 199);
    EXPECT_EQ(error.description(), L"БД документов не настроена");
  }
}

TEST_F(FileJournalTest, StoresDocumentsAndReadsRangesInclusiveInAscendingOrder) {
  auto journal = IJournal::get(settings);
  // Written out of order, over two shifts.
  journal->writeDocument(kStorage, 2, 12, bytesOf("twelve"), 1700000000);
  journal->writeDocument(kStorage, 1, 10, bytesOf("ten"), 1700000000);
  journal->writeDocument(kStorage, 1, 11, bytesOf("eleven"), 1700000000);
  journal->writeDocument(kStorage, 3, 13, bytesOf("thirteen"), 1700000000);
  // The same number 11 in another storage must not appear in the reads below, nor replace the
  // first one.
  journal->writeDocument(L"0000000000000001", 1, 11, bytesOf("other storage"), 0);

  auto texts = [](const std::vector<Utils::CmdBuf>& found) {
    std::string joined;
    for (const auto& document : found) joined += textOf(document) + ",";
    return joined;
  };
  EXPECT_EQ(texts(journal->getDocumentsByNumbers(kStorage, 11, 12)), "eleven,twelve,");
  EXPECT_EQ(texts(journal->getDocumentsByNumbers(kStorage, 12, 12)), "twelve,");
  EXPECT_EQ(texts(journal->getDocumentsByNumbers(kStorage, 0, 100)), "ten,eleven,twelve,thirteen,");
  // Shifts 1 and 2 hold 10, 11 and 12; the answer is ordered by document number although 12 was
  // written first.
  EXPECT_EQ(texts(journal->getDocumentsByShifts(kStorage, 1, 2)), "ten,eleven,twelve,");
  EXPECT_EQ(texts(journal->getDocumentsByShifts(kStorage, 3, 3)), "thirteen,");
  EXPECT_TRUE(journal->getDocumentsByNumbers(kStorage, 14, 20).empty());
  // A reversed range is empty, and so is a storage that was never written to; neither is an error.
  EXPECT_TRUE(journal->getDocumentsByNumbers(kStorage, 12, 11).empty());
  EXPECT_TRUE(journal->getDocumentsByNumbers(L"1111111111111111", 0, 100).empty());

  // Storing a number again replaces it; a fresh journal object sees it.
  journal->writeDocument(kStorage, 2, 12, bytesOf("twelve again"), 1700000000);
  EXPECT_EQ(texts(IJournal::get(settings)->getDocumentsByNumbers(kStorage, 12, 12)), "twelve again,");
  // Nothing but the documents stays in the folder: no temporary files.
  size_t files = 0;
  for (const auto& entry : fs::directory_iterator(folder / "9999078900012345")) {
    (void)entry;
    ++files;
  }
  // Numbers 10 to 13 make four files; the second write of 12 replaced its file and added none.
  EXPECT_EQ(files, 4u);
}

TEST_F(FileJournalTest, TheFoldersAreTheOwnersOnly) {
  IJournal::get(settings)->writeDocument(kStorage, 1, 1, bytesOf("x"), 0);
  // The first write creates both levels, so the mode is checked on the journal's folder as well as
  // on the storage's folder inside it.
  for (const fs::path& made : {folder, folder / "9999078900012345"}) {
    struct stat info {};
    ASSERT_EQ(::stat(made.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u) << made;
  }
}

TEST_F(FileJournalTest, KeepsLinesWithTheirAttributes) {
  auto journal = IJournal::get(settings);
  // The second line is all zeros with an empty text, so a text of length zero must survive the
  // round trip and still count as a line.
  IJournal::Lines lines{{1, 2, 3, 4, true, L"Кассовый чек"}, {0, 0, 0, 0, false, L""}};
  journal->writeDocumentLines(kStorage, 5, 7, lines, 1);
  journal->writeDocument(kStorage, 5, 8, bytesOf("bytes"), 1);
  const auto found = journal->getDocumentsLinesByShifts(kStorage, 5, 5);
  ASSERT_EQ(found.size(), 1u);
  ASSERT_EQ(found[0].size(), 2u);
  EXPECT_EQ(found[0][0].font, 1);
  EXPECT_EQ(found[0][0].height, 2);
  EXPECT_EQ(found[0][0].linespacing, 3);
  EXPECT_EQ(found[0][0].brightness, 4);
  EXPECT_TRUE(found[0][0].doubleWidth);
  EXPECT_EQ(found[0][0].text, L"Кассовый чек");
  // Numbers 7 and 8 are both in range, but 7 was stored as lines and 8 as bytes, so each kind of
  // read returns one document.
  EXPECT_EQ(journal->getDocumentsLinesByNumbers(kStorage, 7, 8).size(), 1u);
  EXPECT_EQ(journal->getDocumentsByNumbers(kStorage, 7, 8).size(), 1u);
}

TEST_F(FileJournalTest, RefusesAStorageNumberThatIsNotAPlainName) {
  auto journal = IJournal::get(settings);
  for (const std::wstring& serial : {std::wstring(L"../escape"), std::wstring(L"a/b"), std::wstring(L".."),
                                     std::wstring(L"x..y"), std::wstring(L"ab\ncd"), std::wstring()}) {
    const auto write = failureOf([&] { journal->writeDocument(serial, 1, 1, bytesOf("x"), 0); });
    EXPECT_EQ(write.code(), 199);
    // Reading must refuse the same names as writing, since both build their path from the serial.
    const auto read = failureOf([&] { journal->getDocumentsByNumbers(serial, 1, 1); });
    EXPECT_EQ(read.code(), 199);
  }
  // Joined to the journal's folder, ../escape would have landed here, beside db.
  EXPECT_FALSE(fs::exists(folder.parent_path() / "escape"));
}

TEST_F(FileJournalTest, StoreFailuresAndDamagedFilesAreJournalErrors) {
  // The journal's folder is a file: nothing can be stored under it.
  fs::create_directories(folder.parent_path());
  std::ofstream(folder) << "not a folder";
  const auto stored = failureOf([&] { IJournal::get(settings)->writeDocument(kStorage, 1, 1, bytesOf("x"), 0); });
  EXPECT_EQ(stored.code(), 199);
  // The reason after the prefix comes from the system, so only the prefix is compared.
  EXPECT_EQ(stored.description().rfind(L"Ошибка: ", 0), 0u) << stored.description();
  fs::remove(folder);

  // A file cut short is reported, not read past its end.
  IJournal::get(settings)->writeDocument(kStorage, 1, 1, bytesOf("x"), 0);
  // The whole file is 18 bytes: a 17-byte header and one of data. Six bytes keep the magic, the
  // form and one byte of the four-byte shift, so reading the shift must fail.
  fs::resize_file(folder / "9999078900012345" / "1", 6);
  const auto read = failureOf([&] { IJournal::get(settings)->getDocumentsByNumbers(kStorage, 1, 1); });
  EXPECT_EQ(read.code(), 199);
}

}  // namespace
}  // namespace Plix10::FiscalPrinter::Journal
