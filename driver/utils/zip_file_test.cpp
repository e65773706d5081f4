/*
 * Runs ZipFile against small archives that are built in memory, written to a temporary folder and
 * then listed, inflated or extracted. The fixture owns that folder and a log capture, and many
 * tests check the logged line as well as the result, since a damaged entry is reported by false
 * and a log line while a bad header or name throws. A replaced global operator new records the
 * largest allocation while a switch is on, which shows that claimed sizes are not allocated.
 * open() has to come before the other calls, as it loads the bytes they work on.
 */
#include "driver/utils/zip_file.h"

#include <sys/stat.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <new>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <zlib.h>

#include "driver/logging/log_capture_test_util.h"
#include "driver/logging/logger.h"
#include "driver/utils/encodings.h"
#include "driver/utils/exception.h"
#include "driver/utils/zip_test_writer.h"

// The largest single allocation made while a test watches: a header's claimed
// size must not turn into an allocation of that size. Replaces the global
// allocation functions of this test program (malloc and free underneath, so
// the sanitizers still see every block).
#if defined(__GNUC__) && !defined(__clang__)
// The replacements below pair malloc with free, which g++ cannot see through.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
namespace {
// On only around the call being measured, so that building the archive and composing test messages
// do not count.
std::atomic<bool> watchingAllocations{false};
// A running maximum; a test sets it to 0 before it turns the switch on.
std::atomic<size_t> largestAllocation{0};
}  // namespace

// The library's default operator new[] forwards to this one, so arrays are measured too.
void* operator new(size_t size) {
  if (watchingAllocations.load(std::memory_order_relaxed)) {
    size_t seen = largestAllocation.load(std::memory_order_relaxed);
    // A failed exchange reloads `seen` with the current maximum, so the loop ends once this size
    // is stored or another thread has stored one at least as large. The body has nothing left to
    // do.
    while (size > seen && !largestAllocation.compare_exchange_weak(seen, size)) {
    }
  }
  // malloc(0) may answer null, which would be mistaken for a lack of memory; operator new has to
  // return a real block for size 0 too.
  if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
  throw std::bad_alloc();
}
void operator delete(void* block) noexcept { std::free(block); }
// The sized form needs replacing as well, because the compiler may call it for objects of known
// size; both must end in free to match malloc.
void operator delete(void* block, size_t) noexcept { std::free(block); }

namespace Plix10::Utils {
namespace {

namespace fs = std::filesystem;

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"  // entries list only what they set

using LogTest::LogCapture;
using namespace ZipTest;

// The same size gives the same bytes, so tests can compare without a stored sample. The i / 13
// term keeps the data from repeating every 256 bytes: byte 0 is 0, while byte 256 is 1792 + 19,
// cut to 19.
std::string patterned(size_t size) {
  std::string data;
  for (size_t i = 0; i < size; ++i) data.push_back(static_cast<char>((i * 7 + i / 13) & 0xFF));
  return data;
}

// A missing file reads as an empty text. Tests that need a file to be absent, or present and
// empty, ask the file system instead.
std::string readFile(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

std::wstring widen(const std::string& utf8) { return Encodings::to_wchar(utf8, Encodings::Utf8); }

class ZipFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* base = std::getenv("PLIX_TEST_TMP");
    fs::path root = base ? fs::path(base) : fs::temp_directory_path();
    fs::create_directories(root);
    std::string pattern = (root / "zip-XXXXXX").string();
    // mkdtemp replaces the X's inside `pattern` itself, so the string holds the real folder name
    // afterwards. If it fails, the ASSERT keeps the test body from running.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::wstring write(const std::string& name, const std::string& bytes) {
    // The stream is a temporary and closes at the end of this statement, so the archive is
    // complete on disk before its path is returned. Writing the same name again replaces the file,
    // which the loops over cases rely on.
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
    return widen((dir_ / name).string());
  }

  fs::path dir_;
  LogCapture log_;
};

TEST_F(ZipFileTest, ListsFindsAndInflatesDeflatedEntries) {
  const std::string readme = "Прошивка для ККТ\n";
  // More than the 64 KiB of the first output block, so inflating has to grow the buffer once;
  // doubling would give 131072, and the header's size caps it at 70000.
  const std::string firmware = patterned(70000);
  ZipFile zip(write("fw.zip", buildZip({{"readme.txt", readme}, {"fw/Quen-55.bin", firmware}})));
  ASSERT_TRUE(zip.open());

  auto files = zip.files();
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0].name, "readme.txt");
  EXPECT_EQ(files[0].uncompressedSize, readme.size());
  // The fixed header of 30 bytes, the 10 of "readme.txt" and an extra field of 4. A reader that
  // ignored the extra field would be off by those 4.
  EXPECT_EQ(files[0].dataPosition, 30u + 10 + 4);
  EXPECT_EQ(files[1].name, "fw/Quen-55.bin");
  EXPECT_EQ(files[1].uncompressedSize, firmware.size());
  EXPECT_EQ(files[1].compressedSize, deflateRaw(firmware).size());
  EXPECT_EQ(files[1].method, 8);

  ZipFile::ZipFileInfo found = zip.findFile(L"fw/Quen-55.bin");
  EXPECT_EQ(found.dataPosition, files[1].dataPosition);
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(zip.fileToBuffer(found, bytes));
  // Compared inside EXPECT_TRUE so that a mismatch does not print 70000 bytes.
  EXPECT_TRUE(std::string(bytes.begin(), bytes.end()) == firmware);
  ASSERT_TRUE(zip.fileToBuffer(zip.findFile(L"readme.txt"), bytes));
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), readme);
  EXPECT_TRUE(log_.matching(L"Z_").empty());

  // Of two entries with one name, the first is found.
  ZipFile twice(write("twice.zip", buildZip({{"fw.bin", "first"}, {"other", "x"}, {"fw.bin", "second"}})));
  ASSERT_TRUE(twice.open());
  ASSERT_EQ(twice.files().size(), 3u);
  EXPECT_EQ(twice.findFile(L"fw.bin").dataPosition, twice.files()[0].dataPosition);
  ASSERT_TRUE(twice.fileToBuffer(twice.findFile(L"fw.bin"), bytes));
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "first");

  // Names are compared byte for byte.
  ZipFile::ZipFileInfo absent = zip.findFile(L"README.TXT");
  EXPECT_EQ(absent.name, "");
  EXPECT_EQ(absent.compressedSize, 0u);
  EXPECT_EQ(absent.uncompressedSize, 0u);
  EXPECT_EQ(absent.dataPosition, 0u);
  // The empty name makes inflateEntry refuse at once. The buffer still holds "first" from the call
  // before and must be emptied all the same.
  EXPECT_FALSE(zip.fileToBuffer(absent, bytes));
  EXPECT_TRUE(bytes.empty());
}

TEST_F(ZipFileTest, EntriesThatDoNotInflateToTheirHeaderFail) {
  const std::string data = patterned(5000);
  std::string corrupted = deflateRaw(data);
  // The lowest bit marks the last block and the next two give its type; with both of those set the
  // type is invalid, so zlib stops before any output.
  corrupted[0] = static_cast<char>(0xFF);  // reserved block type
  struct Case {
    const char* why;
    Entry entry;
    const wchar_t* logged;  // a line that must be there
  };
  // The understated size is the subtle row: inflating stops at 4000 bytes, so the count agrees,
  // and only the CRC-32, taken over 5000, reveals the cut. With 6000 claimed, 5000 come out and
  // the count fails. The stored row fails because its plain bytes are given to inflate whatever
  // the method says. The descriptor and ratio rows are refused before inflating starts.
  const Case kCases[] = {
      {"corrupted stream", {"a.bin", data, 8, 0, {}, {}, corrupted}, L"Z_DATA_ERROR error"},
      {"wrong CRC-32", {"a.bin", data, 8, 0, crcOf(data) ^ 1, {}, {}}, L"повреждён"},
      {"size understated", {"a.bin", data, 8, 0, {}, 4000, {}}, L"повреждён"},
      {"size overstated", {"a.bin", data, 8, 0, {}, 6000, {}}, L"повреждён"},
      {"stored, not deflated", {"a.bin", data, 0, 0, {}, {}, {}}, L"повреждён"},
      {"sizes in a data descriptor", {"a.bin", data, 8, 0x0008, 0, 0, ""}, L"не указан"},
      {"impossible ratio", {"a.bin", std::string(100000, 'A'), 8, 0, {}, 0xFFFFFFF0u, {}}, L"Некорректный размер"},
  };
  for (const auto& c : kCases) {
    // A capture for each case, so a line logged by an earlier row cannot satisfy this one.
    LogCapture log;
    ZipFile zip(write("bad.zip", buildZip({c.entry})));
    ASSERT_TRUE(zip.open()) << c.why;
    // Filled beforehand, so the test sees that a failure empties the buffer.
    std::vector<uint8_t> bytes{1, 2, 3};
    EXPECT_FALSE(zip.fileToBuffer(zip.findFile(L"a.bin"), bytes)) << c.why;
    EXPECT_TRUE(bytes.empty()) << c.why;
    EXPECT_FALSE(log.matching(c.logged).empty()) << c.why;
  }
}

// Claimed sizes are what the header says, not what the bytes present can give:
// the output grows with what really comes out.
TEST_F(ZipFileTest, ClaimedSizesAllocateOnlyWhatTheDataGives) {
  const std::string data = patterned(5000);
  struct Case {
    const char* why;
    Entry entry;
    const wchar_t* logged;
  };
  // The first row's header looks plausible by itself, as 2 MiB times 1032 is about 2 GiB. It is
  // refused because the bytes present are counted instead: even 1000 of them would allow only
  // 1032064. The second passes that check, since 60000 times 1032 is 61920000 and the claim is
  // 52428800, so it is inflated; the stream ends after 5000 bytes and the size does not match.
  const Case kCases[] = {
      // Three bytes of data that claim to be 2 MiB, inflating to 1 GiB.
      {"a few bytes claiming 1 GiB",
       {"a", "", 8, 0, 0, 1u << 30, std::string("\x4B\x04\x00", 3), 2u << 20},
       L"Некорректный размер"},
      // Real data padded to a size whose ratio to the claim looks plausible.
      {"a short stream claiming 50 MB",
       {"a", data, 8, 0, {}, 50u << 20, deflateRaw(data) + std::string(60000, '\0')},
       L"повреждён"},
  };
  for (const auto& c : kCases) {
    LogCapture log;
    std::string archive = buildZip({c.entry});
    ZipFile zip(write("claim.zip", archive));
    ASSERT_TRUE(zip.open()) << c.why;
    std::vector<uint8_t> bytes;
    // Order matters: clear the maximum, switch on, call, switch off. The EXPECT lines come after
    // that because their messages allocate too.
    largestAllocation = 0;
    watchingAllocations = true;
    const bool inflated = zip.fileToBuffer(zip.findFile(L"a"), bytes);
    watchingAllocations = false;
    EXPECT_FALSE(inflated) << c.why;
    EXPECT_TRUE(bytes.empty()) << c.why;
    // 1 MiB lies well above the first output block of 64 KiB and well below both claims, so it
    // separates growing with the data from trusting the header.
    EXPECT_LT(largestAllocation.load(), size_t{1} << 20) << c.why;
    EXPECT_FALSE(log.matching(c.logged).empty()) << c.why;
  }
}

// With size 0 zlib is not called at all: a length of 0 and a CRC-32 of 0 match the header
// directly. That is why the stored entry succeeds here although stored entries with content fail.
TEST_F(ZipFileTest, EmptyEntryGivesAnEmptyBuffer) {
  ZipFile zip(write("empty.zip", buildZip({{"deflated.txt", ""}, {"stored.txt", "", 0}})));
  ASSERT_TRUE(zip.open());
  for (const wchar_t* name : {L"deflated.txt", L"stored.txt"}) {
    std::vector<uint8_t> bytes{1};
    EXPECT_TRUE(zip.fileToBuffer(zip.findFile(name), bytes)) << name;
    EXPECT_TRUE(bytes.empty()) << name;
  }
}

TEST_F(ZipFileTest, MissingFileIsNotOpened) {
  // The Cyrillic name also takes the path through the conversion to UTF-8 and into the logged
  // line.
  const std::wstring path = widen((dir_ / "нет.zip").string());
  ZipFile zip(path);
  EXPECT_FALSE(zip.open());
  EXPECT_TRUE(zip.files().empty());
  auto lines = log_.matching(L"Не удалось открыть файл " + path);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].category, "FiscalPrinter");
  EXPECT_EQ(lines[0].level, Logger::Error);
}

TEST_F(ZipFileTest, OpenListsWhatItCanRead) {
  // A folder reads as nothing: an archive without entries.
  ZipFile folder(widen(dir_.string()));
  EXPECT_TRUE(folder.open());
  EXPECT_TRUE(folder.files().empty());
  EXPECT_TRUE(log_.matching(L"Не удалось открыть файл").empty());

  // The first four bytes are not a local header signature, so the listing ends at once without an
  // error.
  ZipFile notZip(write("text.zip", "just some text, no archive"));
  EXPECT_TRUE(notZip.open());
  EXPECT_TRUE(notZip.files().empty());

  ZipFile empty(write("nothing.zip", ""));
  EXPECT_TRUE(empty.open());
  EXPECT_TRUE(empty.files().empty());

  // A header cut short by the end of the file is the buffer's range error.
  std::string archive = buildZip({{"a.txt", "abc"}});
  // Twenty bytes hold the signature, flags, method and CRC-32, but the compressed size needs bytes
  // 18 to 21, so the read fails there.
  ZipFile cut(write("cut.zip", archive.substr(0, 20)));
  try {
    cut.open();
    FAIL() << "no error";
  } catch (const Exception& e) {
    EXPECT_EQ(e.code(), 6);
  }
}

TEST_F(ZipFileTest, ExtractsFoldersAndFilesIntoANewFolder) {
  const std::string firmware = patterned(3000);
  std::string broken = deflateRaw("broken");
  broken[0] = static_cast<char>(0xFF);
  ZipFile zip(write("pkg.zip", buildZip({
                                   {"fw/", "", 0},
                                   {"fw/main.bin", firmware},
                                   {"empty.txt", "", 0},
                                   {"deep/er/note.txt", "no folder entries for it"},
                                   {"bad.bin", "broken", 8, 0, {}, {}, broken},
                                   {"last.txt", "after the bad one"},
                               })));
  ASSERT_TRUE(zip.open());
  // Neither "out" nor "new" exists yet, so both levels have to be created.
  const fs::path target = dir_ / "out" / "new";
  zip.extractFilesTo(widen(target.string()));

  EXPECT_TRUE(fs::is_directory(target / "fw"));
  EXPECT_TRUE(readFile(target / "fw" / "main.bin") == firmware);
  EXPECT_TRUE(fs::is_regular_file(target / "empty.txt"));
  EXPECT_EQ(fs::file_size(target / "empty.txt"), 0u);
  EXPECT_EQ(readFile(target / "deep" / "er" / "note.txt"), "no folder entries for it");
  // An entry is inflated and checked before its output file is opened, so a damaged one leaves no
  // empty or partial file behind, and the entries after it are still extracted.
  EXPECT_FALSE(fs::exists(target / "bad.bin"));
  EXPECT_EQ(readFile(target / "last.txt"), "after the bad one");
  struct stat status;
  ASSERT_EQ(stat(target.c_str(), &status), 0);
  // The folder is open to its owner alone; the usual umask removes only group and other bits, so
  // it does not alter the mode.
  EXPECT_EQ(status.st_mode & 0777, 0700u);

  auto lines = log_.matching(L"lfh.filename = ");
  // One line for each entry in archive order, the folder and the damaged file included: it reports
  // that the entry was passed, not that it was written.
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[0].message, L"lfh.filename = fw/ (0)");
  EXPECT_EQ(lines[1].message, L"lfh.filename = fw/main.bin (8)");
  EXPECT_EQ(lines[1].category, "FiscalPrinter");
  EXPECT_EQ(lines[1].level, Logger::Info);
}

// An entry whose sizes follow its data in a descriptor ends the listing, but
// the extraction steps over its data and descriptor word by word to the
// entries after it.
TEST_F(ZipFileTest, ExtractionStepsOverADataDescriptorToTheNextEntry) {
  // The scan moves in steps of four bytes from the entry's data: the data
  // and its descriptor end on such a step, as the next header then begins.
  std::string data = "firmware with its sizes in a trailing descriptor ";
  while (deflateRaw(data).size() % 4 != 0) data += '.';
  // Four values of 4 bytes, 16 in all, so the descriptor keeps the multiple of four that the loop
  // above gave the data.
  std::string descriptor;
  put32(descriptor, 0x08074B50);
  put32(descriptor, crcOf(data));
  put32(descriptor, static_cast<uint32_t>(deflateRaw(data).size()));
  put32(descriptor, static_cast<uint32_t>(data.size()));
  ZipFile zip(
      write("descriptor.zip", buildZip({{"streamed.bin", data, 8, 0x0008, 0, 0, deflateRaw(data) + descriptor, 0},
                                        {"second.txt", "after the descriptor"}})));
  ASSERT_TRUE(zip.open());
  // The header gives a compressed size of 0, so open() looks for the next signature right where
  // the data begins, finds none and stops.
  ASSERT_EQ(zip.files().size(), 1u);
  EXPECT_EQ(zip.files()[0].name, "streamed.bin");
  EXPECT_EQ(zip.files()[0].compressedSize, 0u);

  const fs::path target = dir_ / "out";
  zip.extractFilesTo(widen(target.string()));
  EXPECT_EQ(readFile(target / "second.txt"), "after the descriptor");
  // The flag together with a compressed size of 0 makes inflateEntry refuse the entry, so no file
  // is made for it.
  EXPECT_FALSE(fs::exists(target / "streamed.bin"));
  EXPECT_FALSE(log_.matching(L"lfh.filename = second.txt (8)").empty());
}

TEST_F(ZipFileTest, NamesLeadingOutsideTheFolderStopTheExtraction) {
  const char* kNames[] = {"../x", "/x", "a/../../x", "fw/..", "..", "ok\0/../x"};
  for (std::string name : kNames) {
    // The list holds C strings, so the last name arrived cut to "ok" at its zero character. It is
    // rebuilt with its full length: 2 letters, the zero and the 5 characters of "/../x".
    if (name == "ok") name = std::string("ok\0/../x", 8);
    // Two levels deep, so that "../x" and "a/../../x" would both land at "case/x", still within
    // the test's folder, where the checks below look for it.
    const fs::path target = dir_ / "case" / "inside";
    // Clears the "first.txt" of the previous name, which would otherwise pass for this round's.
    fs::remove_all(dir_ / "case");
    ZipFile zip(write("evil.zip", buildZip({{"first.txt", "kept"}, {name, "escaped"}, {"after.txt", "never"}})));
    ASSERT_TRUE(zip.open()) << name;
    try {
      zip.extractFilesTo(widen(target.string()));
      // Records the failure without leaving the loop, so the remaining names are still tried.
      ADD_FAILURE() << "no error for " << name;
    } catch (const Exception& e) {
      EXPECT_EQ(e.code(), 6) << name;
    }
    // Names are checked one entry at a time during extraction, not beforehand: the entry before
    // the bad name is on disk and the one after it is not reached.
    EXPECT_EQ(readFile(target / "first.txt"), "kept") << name;
    EXPECT_FALSE(fs::exists(target / "after.txt")) << name;
    EXPECT_FALSE(fs::exists(dir_ / "case" / "x")) << name;
    EXPECT_FALSE(fs::exists(dir_ / "x")) << name;
    EXPECT_FALSE(fs::exists("/x")) << name;
  }
}

TEST_F(ZipFileTest, ReadsWhatPythonsZipfileWrites) {
  const fs::path archive = dir_ / "py.zip";
  const std::string script =
      "import sys, zipfile\n"
      "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
      "    z.writestr(zipfile.ZipInfo('docs/'), '')\n"
      "    z.writestr('docs/a.txt', 'hello ' * 1000, compress_type=zipfile.ZIP_DEFLATED)\n"
      "    z.writestr('raw.txt', 'stored bytes', compress_type=zipfile.ZIP_STORED)\n";
  // The temporary stream closes here, before python3 reads the script.
  std::ofstream(dir_ / "make.py") << script;
  const std::string command = "python3 " + (dir_ / "make.py").string() + " " + archive.string();
  // Any status other than 0 skips the test, whether python3 is missing or the script itself
  // failed.
  if (std::system(command.c_str()) != 0) GTEST_SKIP() << "python3 is not available";

  ZipFile zip(widen(archive.string()));
  ASSERT_TRUE(zip.open());
  auto files = zip.files();
  // Listing does not depend on the method, so the stored entry counts. It also takes sizes in the
  // local headers, since open() would stop after an entry that had them in a descriptor.
  ASSERT_EQ(files.size(), 3u);
  EXPECT_EQ(files[0].name, "docs/");
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(zip.fileToBuffer(zip.findFile(L"docs/a.txt"), bytes));
  std::string expected;
  for (int i = 0; i < 1000; ++i) expected += "hello ";
  EXPECT_TRUE(std::string(bytes.begin(), bytes.end()) == expected);
  // Only deflated entries can be read.
  EXPECT_FALSE(zip.fileToBuffer(zip.findFile(L"raw.txt"), bytes));

  zip.extractFilesTo(widen((dir_ / "py").string()));
  EXPECT_TRUE(readFile(dir_ / "py" / "docs" / "a.txt") == expected);
  // The stored bytes fail to inflate, so extraction logs the error and leaves this file out
  // without stopping.
  EXPECT_FALSE(fs::exists(dir_ / "py" / "raw.txt"));
}

}  // namespace
}  // namespace Plix10::Utils
