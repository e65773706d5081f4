/*
 * Finds the device node of a USB device and holds it open. A path from the settings is taken as it
 * is; otherwise sysfs is searched for the ids and the node's name is built from the bus and device
 * numbers. The path is worked out anew for each permission check and each opening. The connector
 * owns the descriptor: closeConnection, the next openDescriptor or the destructor closes it, so
 * callers must not close it themselves.
 */
#include "driver/ports/usb/posix_usb_connector.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <vector>

#include "driver/utils/encodings.h"

namespace Plix10::Ports {

namespace {

constexpr const char* kSysfsDevices = "/sys/bus/usb/devices";
constexpr const char* kDeviceRoot = "/dev";
// The register's "any product" id: the vendor alone picks the device.
constexpr int kAnyProduct = 0xFFFF;

// Guards both roots together, so a search never pairs the old sysfs root with a new device root.
std::mutex rootsMutex;
std::string sysfsRoot = kSysfsDevices;
std::string deviceRoot = kDeviceRoot;

// The first line of a sysfs attribute parsed in the given base; -1 when it
// is missing or not a plain number.
long readNumber(const std::string& file, int base) {
  std::ifstream in(file);
  std::string text;
  if (!in || !std::getline(in, text) || text.empty() || text.size() > 8) return -1;
  char* end = nullptr;
  const long value = std::strtol(text.c_str(), &end, base);
  // The whole line has to be a number: "2912" in base 16 gives 0x2912, while "1x" stops at the x
  // and gives -1.
  return (end && *end == '\0' && value >= 0) ? value : -1;
}

std::vector<std::string> sortedEntries(const std::string& folder) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return names;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(dir);
  // readdir promises no order, so sorting makes the first match the same on every run. Names
  // compare as text: "1-10" comes before "1-2".
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

PosixUsbConnector::PosixUsbConnector() = default;

PosixUsbConnector::~PosixUsbConnector() { closeConnection(); }

void PosixUsbConnector::setRoots(const std::string& sysfsDevices, const std::string& devices) {
  std::lock_guard<std::mutex> lock(rootsMutex);
  sysfsRoot = sysfsDevices;
  deviceRoot = devices;
}

void PosixUsbConnector::resetRoots() { setRoots(kSysfsDevices, kDeviceRoot); }

std::string PosixUsbConnector::findByIds(int vid, int pid) const {
  std::string sysfs;
  std::string devices;
  {
    // The roots are copied so that the lock is not held while files are read.
    std::lock_guard<std::mutex> lock(rootsMutex);
    sysfs = sysfsRoot;
    devices = deviceRoot;
  }
  for (const std::string& name : sortedEntries(sysfs)) {
    const std::string folder = sysfs + "/" + name + "/";
    // Entries without an idVendor file read as -1 and drop out here.
    if (readNumber(folder + "idVendor", 16) != vid) continue;
    // A product id of 0 means any product too, just like 0xFFFF.
    if (pid != kAnyProduct && pid != 0 && readNumber(folder + "idProduct", 16) != pid) continue;
    const long bus = readNumber(folder + "busnum", 10);
    const long address = readNumber(folder + "devnum", 10);
    // Limits both numbers to the three digits of a node name, which also keeps the text within the
    // buffer: bus 1 and device 7 give "/bus/usb/001/007".
    if (bus < 0 || address < 0 || bus > 999 || address > 999) continue;
    char node[32];
    std::snprintf(node, sizeof(node), "/bus/usb/%03ld/%03ld", bus, address);
    return devices + node;
  }
  return {};
}

std::string PosixUsbConnector::filePath(const UsbDeviceQuery& query) {
  if (!query.devicePath.empty()) return Utils::Encodings::to_char(query.devicePath, Utils::Encodings::Utf8);
  return findByIds(query.vid, query.pid);
}

bool PosixUsbConnector::hasPermission(const UsbDeviceQuery& query) {
  const std::string path = filePath(query);
  // Only tells the rights at this moment; openDescriptor can still fail afterwards and has to be
  // checked.
  return !path.empty() && ::access(path.c_str(), R_OK | W_OK) == 0;
}

int PosixUsbConnector::openDescriptor(const UsbDeviceQuery& query) {
  // Without this a second opening would lose the earlier descriptor and leave it open.
  closeConnection();
  const std::string path = filePath(query);
  if (path.empty()) return -1;
  // A failed open stores -1, which closeConnection skips. O_CLOEXEC keeps the descriptor out of
  // programs started later.
  descriptor_ = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  return descriptor_;
}

void PosixUsbConnector::closeConnection() {
  if (descriptor_ >= 0) ::close(descriptor_);
  // Forgetting the number keeps a second call from closing a descriptor that has since been given
  // to something else.
  descriptor_ = -1;
}

}  // namespace Plix10::Ports
