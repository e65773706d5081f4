// The serial device files of this machine, as the settings lists offer them:
// JSON arrays of {"key": device file, "description": text to show}.
#pragma once

#include <map>
#include <string>

#include <json/value.h>

namespace Plix10::Utils::OSUtils {

// Device files "/dev/tty<letters><digits...>" that exist (ttyS0, ttyUSB0,
// ttyACM0, ttyMT1, ...), path to path (toMappingEntries lists them in
// natural order, ttyS2 before ttyS10); virtual consoles
// ("tty", "tty1") are not serial lines and are left out. The folders are
// parameters so that tests can point them at a folder of their own.
std::map<std::wstring, std::wstring> listExistedTTY(const std::string& devFolder = "/dev");
// Those of them that a driver of the kernel serves (/sys/class/tty/<name>/device).
std::map<std::wstring, std::wstring> doListExistedSerialPorts(const std::string& devFolder = "/dev",
                                                              const std::string& sysTtyFolder = "/sys/class/tty");

// Every existing tty device file.
Json::Value listExistedSerialPorts();
// The serial ports to offer to a user.
Json::Value listSerialPorts();
// The folders the two lists above read, "/dev" and "/sys/class/tty" unless
// a test points them at a folder of its own.
void setSerialDeviceFolders(const std::string& devFolder, const std::string& sysTtyFolder);
// No USB enumeration on this platform: an empty array, so that the list
// stays the "auto" entry alone.
Json::Value listUSBDevices(const std::wstring& filter);

// The array form of a list made above.
Json::Value toMappingEntries(const std::map<std::wstring, std::wstring>& ports);

}  // namespace Plix10::Utils::OSUtils
