/*
 * Funnels every setter through one template that marks the cache connected and then writes the
 * chosen field under the mutex. Readers copy the whole record under the same mutex, so they cannot
 * see a half-written string. The connected flag is an atomic outside that lock, so the flag and
 * the record do not change as one step.
 */
#include "driver/frame/assistant_cache.h"

namespace Plix10::FiscalPrinter {

using Utils::Threading::Mutex;
using Utils::Threading::ScopedMutex;

AssistantCache::AssistantCache() : mutex_(Mutex::create()) {}

template <typename T>
void AssistantCache::set(T AssistantCacheData::*field, const T& value) {
  // Raised before the lock is taken, so a reader can find the cache connected while the field
  // still holds its old value.
  ecrConnect_.store(true);
  ScopedMutex lock(mutex_);
  values_.*field = value;
}

void AssistantCache::setSerialNumber(const std::wstring& value) { set(&AssistantCacheData::serialNumber, value); }
void AssistantCache::setFnSerialNumber(const std::wstring& value) { set(&AssistantCacheData::fnSerialNumber, value); }
void AssistantCache::setUin(const std::wstring& value) { set(&AssistantCacheData::uin, value); }
void AssistantCache::setMac(const std::wstring& value) { set(&AssistantCacheData::mac, value); }
void AssistantCache::setFirmware(const std::wstring& value) { set(&AssistantCacheData::firmware, value); }
void AssistantCache::setRealModel(int value) { set(&AssistantCacheData::realModel, value); }
void AssistantCache::setSessionOpened(bool value) { set(&AssistantCacheData::sessionOpened, value); }
void AssistantCache::setReceiptOpened(bool value) { set(&AssistantCacheData::receiptOpened, value); }
void AssistantCache::setFiscal(bool value) { set(&AssistantCacheData::fiscal, value); }
void AssistantCache::setFnFiscal(bool value) { set(&AssistantCacheData::fnFiscal, value); }
void AssistantCache::setFatalFlags(uint32_t value) { set(&AssistantCacheData::fatalFlags, value); }

AssistantCacheData AssistantCache::data() const {
  // The returned copy is built before this lock is released, so the caller shares nothing with
  // later setters.
  ScopedMutex lock(mutex_);
  return values_;
}

}  // namespace Plix10::FiscalPrinter
