// A temporary sysfs and device tree for the POSIX USB connector: devices are
// folders with the attributes sysfs gives, nodes are plain files.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "driver/ports/usb/posix_usb_connector.h"

namespace Plix10::Ports::Testing {

class UsbTestTree {
 public:
  UsbTestTree() {
    const char* base = std::getenv("PLIX_TEST_TMP");
    std::filesystem::path parent = base && *base ? base : std::filesystem::temp_directory_path().string();
    std::filesystem::create_directories(parent);
    std::string pattern = (parent / "usbtree-XXXXXX").string();
    root_ = ::mkdtemp(pattern.data()) ? pattern : std::string();
    std::filesystem::create_directories(sysfs());
    std::filesystem::create_directories(devices());
    PosixUsbConnector::setRoots(sysfs(), devices());
  }
  ~UsbTestTree() {
    PosixUsbConnector::resetRoots();
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  UsbTestTree(const UsbTestTree&) = delete;
  UsbTestTree& operator=(const UsbTestTree&) = delete;

  std::string sysfs() const { return root_ + "/sys"; }
  std::string devices() const { return root_ + "/dev"; }

  // A device entry and, unless withoutNode, its node; returns the node path.
  std::string addDevice(const std::string& entry, int vid, int pid, int bus, int address, bool withoutNode = false) {
    const std::string folder = sysfs() + "/" + entry;
    std::filesystem::create_directories(folder);
    write(folder + "/idVendor", hex(vid));
    write(folder + "/idProduct", hex(pid));
    write(folder + "/busnum", std::to_string(bus));
    write(folder + "/devnum", std::to_string(address));
    char node[32];
    std::snprintf(node, sizeof(node), "/bus/usb/%03d/%03d", bus, address);
    const std::string path = devices() + node;
    if (!withoutNode) {
      std::filesystem::create_directories(std::filesystem::path(path).parent_path());
      write(path, "");
    }
    return path;
  }
  // An interface entry: sysfs lists them beside the devices, without ids.
  void addInterface(const std::string& entry) { std::filesystem::create_directories(sysfs() + "/" + entry); }

 private:
  static std::string hex(int value) {
    char text[8];
    std::snprintf(text, sizeof(text), "%04x", value);
    return text;
  }
  static void write(const std::string& file, const std::string& text) { std::ofstream(file) << text << "\n"; }

  std::string root_;
};

}  // namespace Plix10::Ports::Testing
