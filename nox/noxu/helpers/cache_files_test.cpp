/*
 * Digests real files in fresh test folders and compares the results with the known MD5 and SHA-256
 * values of short texts. The second test covers a missing folder and an entry that cannot be
 * opened.
 */
#include "nox/noxu/helpers/cache_files.h"

#include <fstream>

#include <gtest/gtest.h>

#include "services/testkit/test_folder.h"

namespace Nox::Noxu::Helpers {
namespace {

using Plix10::Services::errorText;
using Plix10::Services::Testing::freshTestFolder;

void writeFile(const std::filesystem::path& path, const std::string& text) {
  // The temporary stream closes at the end of the statement, so the text is on disk before
  // anything is digested.
  std::ofstream(path, std::ios::binary) << text;
}

TEST(CacheFiles, DigestsEveryFileOfTheFolder) {
  const auto folder = freshTestFolder("noxu-cache");
  writeFile(folder / "a.exe", "abc");
  writeFile(folder / "empty.exe", "");
  std::filesystem::create_directory(folder / "sub");
  writeFile(folder / "sub" / "hidden.exe", "x");

  auto md5 = GetCacheFileList(folder, kHashMd5);
  ASSERT_TRUE(md5.ok()) << errorText(md5.error());
  // "a.exe" and "empty.exe" only: "sub" is skipped and nothing below it is visited.
  ASSERT_EQ(md5->size(), 2u);
  EXPECT_EQ(md5->at("a.exe").Cache, "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(md5->at("a.exe").Size, 3);
  // An empty file still has a full digest, because the read loop ends at once and the digest is
  // finished over no bytes.
  EXPECT_EQ(md5->at("empty.exe").Cache, "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(md5->at("empty.exe").Size, 0);

  auto sha = GetCacheFileList(folder, kHashSha256);
  ASSERT_TRUE(sha.ok());
  EXPECT_EQ(sha->at("a.exe").Cache, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(CacheFiles, MissingFolderIsEmptyAndUnreadableFileFailsTheWhole) {
  const auto folder = freshTestFolder("noxu-cache-fail");
  auto missing = GetCacheFileList(folder / "none", kHashMd5);
  ASSERT_TRUE(missing.ok());
  EXPECT_TRUE(missing->empty());

  // A link to nothing cannot be opened, by any user.
  writeFile(folder / "a.exe", "abc");
  std::filesystem::create_symlink(folder / "gone.exe", folder / "broken.exe");
  auto list = GetCacheFileList(folder, kHashMd5);
  // Folder entries come in no fixed order, but the outcome is the same whether "a.exe" is digested
  // before the broken link or not.
  EXPECT_FALSE(list.ok());
}

}  // namespace
}  // namespace Nox::Noxu::Helpers
