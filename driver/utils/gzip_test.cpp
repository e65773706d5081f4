/*
 * Checks the compressor through the files it leaves on disk, in a folder made anew for each test.
 * Where a stream is expected, the system's gzip program decodes it, so zlib does not judge its own
 * output. The tests therefore need a POSIX shell that can find gzip.
 */
#include "driver/utils/gzip.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

namespace Plix10::Utils {
namespace {

namespace fs = std::filesystem;

// A fresh folder under the test's temporary area, removed afterwards.
class GzipTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* base = std::getenv("PLIX_TEST_TMP");
    fs::path root = base != nullptr ? fs::path(base) : fs::temp_directory_path();
    fs::create_directories(root);
    std::string pattern = (root / "gzip_XXXXXX").string();
    // mkdtemp replaces the six X's in the buffer itself, so the pattern holds the real folder name
    // only after this call.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    // The overload taking an error code keeps a failed cleanup from throwing out of the teardown.
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  std::string path(const char* name) const { return (dir_ / name).string(); }

  static void write(const std::string& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary) << bytes;
  }
  static std::string read(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }

  // The system's own gzip reads the file back; `ok` tells whether it
  // accepted the whole file.
  static std::string gunzip(const std::string& file, bool* ok) {
    // The path is our own temporary one; quote it for the shell all the same.
    std::string quoted = "'";
    // A single quote cannot be escaped inside single quotes, so it closes the quoting, adds an
    // escaped quote and opens it again: a'b becomes 'a'\''b'.
    for (char c : file) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    quoted += "'";
    FILE* pipe = popen(("gzip -dc " + quoted + " 2>/dev/null").c_str(), "r");
    if (pipe == nullptr) {
      *ok = false;
      return {};
    }
    std::string out;
    char chunk[4096];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, pipe)) > 0) out.append(chunk, n);
    *ok = pclose(pipe) == 0;
    return out;
  }

  fs::path dir_;
};

TEST_F(GzipTest, SystemGzipReadsBackWhatWasWritten) {
  // Several 1024-byte chunks and a partial one, every byte value, and text.
  std::string bytes;
  // Since 7 is odd, each run of 256 steps goes through every byte value once; the i / 256 term
  // shifts the next run, so i = 0 gives 0x00 and i = 256 gives 0x01.
  for (int i = 0; i < 5000; ++i) bytes.push_back(static_cast<char>((i * 7 + i / 256) & 0xFF));
  bytes += "Кассовый чек\n";
  write(path("app.log"), bytes);

  compressFile(path("app.log"), path("app.log.gz"));

  bool ok = false;
  EXPECT_EQ(gunzip(path("app.log.gz"), &ok), bytes);
  EXPECT_TRUE(ok);
  const std::string gz = read(path("app.log.gz"));
  ASSERT_GE(gz.size(), 2u);
  // The two magic bytes that open every gzip stream.
  EXPECT_EQ(static_cast<unsigned char>(gz[0]), 0x1F);
  EXPECT_EQ(static_cast<unsigned char>(gz[1]), 0x8B);
  EXPECT_EQ(read(path("app.log")), bytes);  // the source stays
}

TEST_F(GzipTest, EmptySourceGivesAValidEmptyStream) {
  write(path("empty.log"), "");
  compressFile(path("empty.log"), path("empty.log.gz"));
  ASSERT_TRUE(fs::exists(path("empty.log.gz")));
  // Even with no data the stream has its header and trailer, so the file itself is not empty.
  EXPECT_GT(fs::file_size(path("empty.log.gz")), 0u);
  bool ok = false;
  EXPECT_EQ(gunzip(path("empty.log.gz"), &ok), "");
  EXPECT_TRUE(ok);
}

TEST_F(GzipTest, MissingSourceCreatesNoTarget) {
  compressFile(path("missing.log"), path("missing.log.gz"));
  EXPECT_FALSE(fs::exists(path("missing.log.gz")));
}

TEST_F(GzipTest, ExistingTargetIsReplaced) {
  write(path("old.gz"), "not a gzip file at all");
  write(path("new.log"), "fresh");
  compressFile(path("new.log"), path("old.gz"));
  bool ok = false;
  EXPECT_EQ(gunzip(path("old.gz"), &ok), "fresh");
  EXPECT_TRUE(ok);
}

TEST_F(GzipTest, UnwritableTargetLeavesTheSourceAlone) {
  write(path("a.log"), "data");
  // The source opens first and the target then fails, because gzopen does not make missing
  // folders.
  compressFile(path("a.log"), path("no-such-folder/a.log.gz"));
  EXPECT_FALSE(fs::exists(path("no-such-folder")));
  EXPECT_EQ(read(path("a.log")), "data");
}

}  // namespace
}  // namespace Plix10::Utils
