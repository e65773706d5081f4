/*
 * Finds serial device files by scanning a device folder and turns the result into a sorted JSON
 * array. One scan filters by name and file type; the stricter list also asks for a "device" entry
 * in the sysfs folder. The JSON functions take their folders from one mutex-guarded pair, which
 * can be replaced at run time, while the map functions use the folders passed to them.
 */
#include "driver/ports/serial_port_list.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cctype>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "driver/utils/encodings.h"

namespace Plix10::Utils::OSUtils {

namespace {

// "tty", letters, then anything: ttyS0, ttyUSB0, ttyAMA0, but not tty or tty7.
bool isSerialName(const std::string& name) {
  // The size test comes first because it guards name[3]. The cast matters because isalpha is
  // undefined for negative char values.
  return name.size() > 3 && name.compare(0, 3, "tty") == 0 && std::isalpha(static_cast<unsigned char>(name[3]));
}

// Natural order, so that ttyS2 comes before ttyS10.
struct NaturalLess {
  bool operator()(const std::wstring& a, const std::wstring& b) const {
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
      if (iswdigit(a[i]) && iswdigit(b[j])) {
        size_t ei = i, ej = j;
        while (ei < a.size() && iswdigit(a[ei])) ++ei;
        while (ej < b.size() && iswdigit(b[ej])) ++ej;
        const std::wstring na = a.substr(i, ei - i), nb = b.substr(j, ej - j);
        const size_t za = na.find_first_not_of(L'0'), zb = nb.find_first_not_of(L'0');
        // A run made only of zeros becomes empty, so it sorts below any other number.
        const std::wstring ta = za == std::wstring::npos ? L"" : na.substr(za);
        const std::wstring tb = zb == std::wstring::npos ? L"" : nb.substr(zb);
        // Without leading zeros, the longer run is the larger number: "2" against "10" is decided
        // by 1 < 2 digits. No integer conversion takes place, so long runs can't overflow.
        if (ta.size() != tb.size()) return ta.size() < tb.size();
        if (ta != tb) return ta < tb;
        i = ei;
        j = ej;
      } else {
        if (a[i] != b[j]) return a[i] < b[j];
        ++i;
        ++j;
      }
    }
    // At least one name is used up here, so the one with nothing left sorts first: ttyS before
    // ttyS1.
    return a.size() - i < b.size() - j;
  }
};

struct DeviceFolders {
  std::mutex mutex;
  std::string dev = "/dev";
  std::string sysTty = "/sys/class/tty";
};

DeviceFolders& deviceFolders() {
  static DeviceFolders folders;
  return folders;
}

// Copies both folders under one lock, so a caller never gets a mix of old and new, and the
// directory scan runs without holding the mutex.
std::pair<std::string, std::string> currentDeviceFolders() {
  std::lock_guard<std::mutex> lock(deviceFolders().mutex);
  return {deviceFolders().dev, deviceFolders().sysTty};
}

std::vector<std::string> serialNames(const std::string& devFolder) {
  std::vector<std::string> names;
  // The deleter closes the directory on return; unique_ptr doesn't call it for a null pointer, so
  // a folder that can't be opened simply yields an empty list.
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(devFolder.c_str()), ::closedir);
  if (!dir) return names;
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::string name = entry->d_name;
    if (!isSerialName(name)) continue;
    struct stat status {};
    // stat follows symbolic links, so a link to a character device counts. Entries that vanished
    // since readdir are skipped.
    if (::stat((devFolder + "/" + name).c_str(), &status) != 0 || !S_ISCHR(status.st_mode)) continue;
    names.push_back(name);
  }
  return names;
}

}  // namespace

std::map<std::wstring, std::wstring> listExistedTTY(const std::string& devFolder) {
  std::map<std::wstring, std::wstring> ports;
  for (const std::string& name : serialNames(devFolder)) {
    const std::wstring path = Encodings::utf8_to_wstr(devFolder + "/" + name);
    ports.emplace(path, path);
  }
  return ports;
}

std::map<std::wstring, std::wstring> doListExistedSerialPorts(const std::string& devFolder,
                                                              const std::string& sysTtyFolder) {
  std::map<std::wstring, std::wstring> ports;
  for (const std::string& name : serialNames(devFolder)) {
    struct stat status {};
    if (::stat((sysTtyFolder + "/" + name + "/device").c_str(), &status) != 0) continue;
    const std::wstring path = Encodings::utf8_to_wstr(devFolder + "/" + name);
    ports.emplace(path, path);
  }
  return ports;
}

Json::Value toMappingEntries(const std::map<std::wstring, std::wstring>& ports) {
  // The incoming map is in plain character order, with ttyS10 before ttyS2; copying it into this
  // one re-sorts it before the array fixes the order.
  std::map<std::wstring, std::wstring, NaturalLess> natural(ports.begin(), ports.end());
  Json::Value entries(Json::arrayValue);
  for (const auto& [key, description] : natural) {
    Json::Value entry(Json::objectValue);
    entry["key"] = Encodings::wstr_to_utf8(key);
    entry["description"] = Encodings::wstr_to_utf8(description);
    entries.append(entry);
  }
  return entries;
}

void setSerialDeviceFolders(const std::string& devFolder, const std::string& sysTtyFolder) {
  std::lock_guard<std::mutex> lock(deviceFolders().mutex);
  deviceFolders().dev = devFolder;
  deviceFolders().sysTty = sysTtyFolder;
}

Json::Value listExistedSerialPorts() { return toMappingEntries(listExistedTTY(currentDeviceFolders().first)); }

Json::Value listSerialPorts() {
  const auto [dev, sysTty] = currentDeviceFolders();
  return toMappingEntries(doListExistedSerialPorts(dev, sysTty));
}

Json::Value listUSBDevices(const std::wstring&) { return Json::Value(Json::arrayValue); }

}  // namespace Plix10::Utils::OSUtils
