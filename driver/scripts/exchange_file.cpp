/*
 * Rewrites and reads back one file in the driver's home folder and owns the process-wide mutex
 * that guards it. Neither reading nor writing takes the mutex, so the caller must hold
 * ExchangeFileLock across both.
 */
#include "driver/scripts/exchange_file.h"

#include <fstream>

#include "driver/platform/os_files.h"
#include "driver/utils/threading/mutex.h"

namespace Plix10::FiscalPrinter::Tasks {
namespace {

Utils::Threading::Mutex& exchangeMutex() {
  static const std::unique_ptr<Utils::Threading::Mutex> mutex(Utils::Threading::Mutex::create());
  return *mutex;
}

Utils::Path exchangePath() { return Utils::OSUtils::homeDirectory() / Utils::Path(std::string("tmp.out")); }

constexpr std::streamsize kReadBlock = 2048;

}  // namespace

ExchangeFileLock::ExchangeFileLock() { exchangeMutex().lock(); }

ExchangeFileLock::~ExchangeFileLock() { exchangeMutex().unlock(); }

bool exchangeFileHeldElsewhere() {
  // The mutex is recursive, so a thread that already holds it gets false; the answer can be
  // outdated as soon as it returns.
  if (!exchangeMutex().tryLock()) return true;
  exchangeMutex().unlock();
  return false;
}

std::wstring exchangeFilePath() { return exchangePath().wtext(); }

void writeExchangeFile(const std::vector<uint8_t>& content) {
  // It carries what a method call hands over: the owner's only.
  Utils::OSUtils::makeOwnerOnlyFile(exchangePath().text());
  std::ofstream file(exchangePath().text(), std::ios::binary | std::ios::trunc);
  if (!file) return;
  file.write(reinterpret_cast<const char*>(content.data()), static_cast<std::streamsize>(content.size()));
}

std::vector<uint8_t> readExchangeFile() {
  std::vector<uint8_t> content;
  std::ifstream file(exchangePath().text(), std::ios::binary);
  if (!file) return content;
  char block[kReadBlock];
  // The last, short read fails but still leaves its bytes in gcount: 5000 bytes arrive as 2048,
  // 2048 and 904.
  while (file.read(block, kReadBlock) || file.gcount() > 0) {
    content.insert(content.end(), block, block + file.gcount());
    if (!file) break;
  }
  return content;
}

}  // namespace Plix10::FiscalPrinter::Tasks
