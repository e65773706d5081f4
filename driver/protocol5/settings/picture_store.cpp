/*
 * Keeps numbered pictures in a folder, with the file names as the only record of which numbers are
 * taken. Each listing reads the folder afresh, drops names that are not numbers and sorts the
 * rest, and save starts from the highest number found. A save writes a draft and claims its number
 * by a hard link, moving on to the next number when another saver has taken it.
 */
#include "driver/protocol5/settings/picture_store.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>

#include "driver/capi/libplix10.h"
#include "driver/platform/os_files.h"
#include "driver/utils/exception.h"

namespace Plix10::FiscalPrinter::Quen {

namespace {

// Gives up after this many numbers taken by other savers in a row.
constexpr int kClaimAttempts = 1000;

[[noreturn]] void cannotStore() { throw Utils::Exception(LIBPLIX_ERROR_FILE_NOT_FOUND, L""); }

std::string nameOf(const Path& path) {
  const auto& parts = path.components();
  return parts.empty() ? std::string() : parts.back();
}

}  // namespace

std::optional<int> storedPictureNumber(const std::string& name) {
  // Four characters are taken as the extension without looking at them, and at least one digit
  // must remain, so ".bmp" has no number.
  if (name.size() <= 4) return std::nullopt;
  const std::string digits = name.substr(0, name.size() - 4);
  // Ten digits cannot overflow the long long below; the INT_MAX test then narrows the range.
  if (digits.size() > 10) return std::nullopt;
  long long value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (value > INT_MAX) return std::nullopt;
  return static_cast<int>(value);
}

bool removeNotNumberPicture(const Path& path) { return !storedPictureNumber(nameOf(path)); }

bool sortPictureFile(const Path& a, const Path& b) {
  const auto first = storedPictureNumber(nameOf(a));
  if (!first) return true;
  const auto second = storedPictureNumber(nameOf(b));
  if (!second) return false;
  return *first < *second;
}

std::vector<Path> PictureStore::numberedFiles() const {
  if (!usable()) return {};
  std::vector<Path> files = Utils::OSUtils::listFiles(folder_, L"bmp");
  // Filtering comes before sorting, so each comparison has two numbers and save can rely on the
  // last name having one.
  files.erase(std::remove_if(files.begin(), files.end(), removeNotNumberPicture), files.end());
  std::sort(files.begin(), files.end(), sortPictureFile);
  return files;
}

Path PictureStore::fileOf(int number) const { return folder_ / Path(std::to_string(number) + ".bmp"); }

int PictureStore::save(Utils::Graphic::Image& picture) const {
  if (!usable()) cannotStore();
  Utils::OSUtils::makeFolders(folder_.text());
  const std::vector<Path> files = numberedFiles();
  // Counts on from the highest number and leaves gaps unfilled: with 1 and 5 stored, the next is
  // 6.
  int number = files.empty() ? 1 : *storedPictureNumber(nameOf(files.back())) + 1;
  // Written aside first, then linked under its number: linking fails when
  // the name exists, so a picture saved at the same time is never replaced.
  const Path draft = folder_ / Path(L".draft-" + Utils::OSUtils::generateUniqueString(&picture) + L".tmp");
  Utils::OSUtils::makeOwnerOnlyFile(draft.text());
  picture.save(draft.wtext());
  for (int attempt = 0; attempt < kClaimAttempts && number > 0; ++attempt, ++number) {
    if (::link(draft.text().c_str(), fileOf(number).text().c_str()) == 0) {
      ::unlink(draft.text().c_str());
      return number;
    }
    // Just a taken name is worth another number; a different failure would repeat, so the draft is
    // removed and the save refused.
    if (errno != EEXIST) break;
  }
  ::unlink(draft.text().c_str());
  cannotStore();
}

void PictureStore::clear() const {
  // The listing gives bare names, so the folder is put in front of each before removal.
  for (const Path& name : numberedFiles()) std::remove((folder_ / name).text().c_str());
}

void PictureStore::clearEveryPicture() const {
  if (!usable()) return;
  for (const Path& name : Utils::OSUtils::listFiles(folder_, L"bmp")) std::remove((folder_ / name).text().c_str());
}

}  // namespace Plix10::FiscalPrinter::Quen
