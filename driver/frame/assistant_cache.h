// The device identity and state that the assistant link answers from. The
// link never asks the register itself: the device keeps this record up to
// date as a side effect of its own work, and the link reads snapshots.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "driver/utils/threading/mutex.h"

namespace Plix10::FiscalPrinter {

struct AssistantCacheData {
  std::wstring serialNumber;
  std::wstring fnSerialNumber;
  std::wstring uin;
  std::wstring mac;
  std::wstring firmware;
  int realModel = 0;
  bool sessionOpened = false;
  bool receiptOpened = false;
  bool fiscal = false;
  bool fnFiscal = false;
  uint32_t fatalFlags = 0;
};

class AssistantCache {
 public:
  AssistantCache();
  AssistantCache(const AssistantCache&) = delete;
  AssistantCache& operator=(const AssistantCache&) = delete;

  // Each setter first marks the cache connected: the first piece of data
  // after a connect makes it so, and the old values stay until overwritten.
  void setSerialNumber(const std::wstring& value);
  void setFnSerialNumber(const std::wstring& value);
  void setUin(const std::wstring& value);
  void setMac(const std::wstring& value);
  void setFirmware(const std::wstring& value);
  void setRealModel(int value);
  void setSessionOpened(bool value);
  void setReceiptOpened(bool value);
  void setFiscal(bool value);
  void setFnFiscal(bool value);
  void setFatalFlags(uint32_t value);

  AssistantCacheData data() const;  // one consistent snapshot
  bool isEcrConnect() const { return ecrConnect_.load(); }
  void ecrDisconnect() { ecrConnect_.store(false); }

 private:
  template <typename T>
  void set(T AssistantCacheData::*field, const T& value);

  std::unique_ptr<Utils::Threading::Mutex> mutex_;
  AssistantCacheData values_;
  std::atomic<bool> ecrConnect_{false};
};

}  // namespace Plix10::FiscalPrinter
