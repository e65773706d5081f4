/*
 * Checks the file and software digests against known SHA-256 values, and the executable record
 * built on top of them. The tests write small files into a fresh folder, so sizes and digests are
 * known in advance. Two version readers are used: the system's own, which yields no version, and a
 * fixed one that shows the version being passed through.
 */
#include "nox/noxa/softstats/file_hash.h"

#include <fstream>

#include <gtest/gtest.h>

#include "nox/noxa/softstats/executable_info.h"
#include "services/testkit/test_folder.h"

namespace Nox::SoftStats {
namespace {

namespace fs = std::filesystem;

// SHA-256 of the three bytes "abc", shared by the file, software id and executable tests.
const char* const kAbcDigest = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

TEST(FileHash, HashesTheWholeFileThroughACleanedPath) {
  fs::path folder = Plix10::Services::Testing::freshTestFolder("hash");
  fs::create_directory(folder / "sub");
  std::ofstream(folder / "abc.bin", std::ios::binary) << "abc";
  // Larger than one read, and not a multiple of it.
  std::ofstream(folder / "big.bin", std::ios::binary) << std::string(3 * 4096 + 17, 'x');

  auto direct = CalculateFileHash((folder / "abc.bin").string());
  ASSERT_TRUE(direct.ok());
  EXPECT_EQ(*direct, kAbcDigest);
  auto roundabout = CalculateFileHash((folder / "sub" / ".." / "." / "abc.bin").string());
  ASSERT_TRUE(roundabout.ok());
  EXPECT_EQ(*roundabout, kAbcDigest);

  // The 12305 bytes take three full reads of 4096 and a last one of 17, so the loop has to carry
  // the digest across chunks.
  auto big = CalculateFileHash((folder / "big.bin").string());
  ASSERT_TRUE(big.ok());
  EXPECT_EQ(big->size(), 64u);
  EXPECT_NE(*big, kAbcDigest);

  EXPECT_FALSE(CalculateFileHash((folder / "missing.bin").string()).ok());
}

TEST(FileHash, SoftwareIdIsTheDigestOfNameThenVersion) {
  // Name and version are joined without a separator, so "abc" with "" and "a" with "bc" share one
  // id.
  EXPECT_EQ(generateSoftwareHash("abc", ""), kAbcDigest);
  EXPECT_EQ(generateSoftwareHash("a", "bc"), kAbcDigest);
  // The digest of no bytes at all: empty input is hashed like any other.
  EXPECT_EQ(generateSoftwareHash("", ""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(generateSoftwareHash("Кассир", "1.0").size(), 64u);
}

// Reports the same version for any path, so an empty Version in a record shows that the reader was
// not reached.
class FixedVersion : public FileVersionReader {
 public:
  Plix10::Services::Result<std::string> fileVersion(const std::string&) const override { return std::string("3.1.4"); }
};

TEST(ExecutableInfo, ARealFileGivesSizeNameHashAndVersion) {
  fs::path folder = Plix10::Services::Testing::freshTestFolder("exe");
  std::string exe = (folder / "app.exe").string();
  std::ofstream(exe, std::ios::binary) << "abc";

  ExecutableInfo onLinux = GetExecutableInfo(exe, *systemFileVersionReader());
  EXPECT_EQ(onLinux.Path, exe);
  EXPECT_EQ(onLinux.Name, "app.exe");
  EXPECT_EQ(onLinux.Size, 3);
  EXPECT_EQ(onLinux.Hash, kAbcDigest);
  EXPECT_EQ(onLinux.Version, "");

  EXPECT_EQ(GetExecutableInfo(exe, FixedVersion()).Version, "3.1.4");

  // An icon index or quotes name no file: only the path is kept.
  for (const std::string& path : {exe + ",0", "\"" + exe + "\"", (folder / "gone.exe").string()}) {
    ExecutableInfo info = GetExecutableInfo(path, FixedVersion());
    EXPECT_EQ(info.Path, path);
    EXPECT_EQ(info.Size, 0) << path;
    EXPECT_EQ(info.Name, "") << path;
    EXPECT_EQ(info.Hash, "") << path;
    EXPECT_EQ(info.Version, "") << path;
  }
  // An empty path returns before anything is filled in, the version included.
  ExecutableInfo none = GetExecutableInfo("", FixedVersion());
  EXPECT_EQ(none.Path, "");
  EXPECT_EQ(none.Version, "");
}

}  // namespace
}  // namespace Nox::SoftStats
