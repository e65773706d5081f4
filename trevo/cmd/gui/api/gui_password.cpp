/*
 * Keeps the GUI password as a bcrypt hash in one file of the data folder and compares candidates
 * with it. storeGuiPassword hashes and replaces the file; storedGuiPasswordHash reads the line
 * back, and that string goes to passwordMatches, which takes salt and cost from it. Nothing is
 * cached between calls, so the file is the only shared state.
 */
#include "trevo/cmd/gui/api/gui_password.h"

#include <crypt.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>

namespace Trevo::Gui {
using Plix10::Services::Error;
using Plix10::Services::newError;

namespace {

// Cost 10: a browser's every API request checks the password once.
constexpr int kBcryptCost = 10;

// Reads errno, so it has to run before any other call that may overwrite it.
std::string systemError(const std::string& what) { return what + ": " + std::strerror(errno); }

}  // namespace

Error storeGuiPassword(const std::filesystem::path& dataDir, const std::string& password) {
  const auto target = dataDir / kGuiPasswordFile;
  if (password.empty()) {
    std::error_code error;
    std::filesystem::remove(target, error);
    return error ? newError("remove " + target.string() + ": " + error.message()) : nullptr;
  }
  char salt[CRYPT_GENSALT_OUTPUT_SIZE];
  if (!crypt_gensalt_rn("$2b$", kBcryptCost, nullptr, 0, salt, sizeof salt))
    return newError(systemError("bcrypt salt"));
  // crypt_data is large, so it lives on the heap; one per call keeps concurrent calls apart.
  auto data = std::make_unique<crypt_data>();
  const char* hash = crypt_r(password.c_str(), salt, data.get());
  // crypt_r reports failure either as null or as a string that starts with "*".
  if (!hash || hash[0] == '*') return newError(systemError("bcrypt"));

  // The temporary file is in the same folder, so rename replaces the target in one step and a
  // reader finds the old hash or the new one.
  const auto temporary = dataDir / (std::string(kGuiPasswordFile) + ".tmp");
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return newError(systemError("open " + temporary.string()));
  const std::string text = std::string(hash) + "\n";
  // The mode given to open applies only to a newly created file, hence fchmod for a leftover one.
  // A short write counts as failure, and fsync comes before the rename.
  const bool written =
      ::fchmod(fd, 0600) == 0 && ::write(fd, text.data(), text.size()) == ssize_t(text.size()) && ::fsync(fd) == 0;
  // Built before close, which may change errno.
  const std::string failure = written ? "" : systemError("write " + temporary.string());
  ::close(fd);
  if (!written || ::rename(temporary.c_str(), target.c_str()) != 0) {
    const std::string text = written ? systemError("rename " + temporary.string()) : failure;
    ::unlink(temporary.c_str());
    return newError(text);
  }
  return nullptr;
}

std::optional<std::string> storedGuiPasswordHash(const std::filesystem::path& dataDir) {
  std::ifstream in(dataDir / kGuiPasswordFile);
  std::string hash;
  // An unreadable or empty file, or a line without the "$2" prefix, counts as no password; getline
  // drops the newline that storeGuiPassword appended.
  if (!in || !std::getline(in, hash) || hash.rfind("$2", 0) != 0) return std::nullopt;
  return hash;
}

bool passwordMatches(const std::string& password, const std::string& hash) {
  auto data = std::make_unique<crypt_data>();
  const char* computed = crypt_r(password.c_str(), hash.c_str(), data.get());
  if (!computed || computed[0] == '*') return false;
  const size_t length = std::strlen(computed);
  if (length != hash.size()) return false;
  // Compared in full whatever differs first.
  unsigned char difference = 0;
  for (size_t i = 0; i < length; ++i) difference |= static_cast<unsigned char>(computed[i] ^ hash[i]);
  return difference == 0;
}

}  // namespace Trevo::Gui
