// The devices as Linux shows them in sysfs: serial ports under class/tty
// (only those backed by a device) and HID devices under class/hidraw. Ids
// are written in the form the enumeration reads on every system
// (USB\VID_xxxx&PID_xxxx\serial, upper-case hexadecimal), so one reading of
// ids serves all; the port name is the device path.
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "nox/noxa/serial/enumerator/device_source.h"

namespace Nox::Serial::Enumerator {

namespace fs = std::filesystem;
using Plix10::Services::Result;

namespace {

// sysfs attributes are short; a larger one is not what we look for.
constexpr std::streamsize kMaxAttributeSize = 256;

std::string readAttribute(const fs::path& file) {
  std::ifstream in(file);
  if (!in) return {};
  std::string text(kMaxAttributeSize, '\0');
  in.read(text.data(), kMaxAttributeSize);
  text.resize(static_cast<size_t>(in.gcount()));
  while (!text.empty() && (text.back() == '\n' || text.back() == '\0' || text.back() == ' ')) text.pop_back();
  return text;
}

std::string upper(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
  return text;
}

bool isWordText(const std::string& text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isalnum(c) || c == '_'; });
}

bool isUsbDevice(const fs::path& dir) {
  std::error_code ignored;
  return fs::exists(dir / "idVendor", ignored) && fs::exists(dir / "idProduct", ignored);
}

std::string usbInstanceId(const fs::path& usbDevice) {
  std::string id = "USB\\VID_" + upper(readAttribute(usbDevice / "idVendor")) + "&PID_" +
                   upper(readAttribute(usbDevice / "idProduct"));
  // A serial that is not one word would not survive in an id; the device
  // is then listed without one, as a device without a serial is.
  std::string serial = readAttribute(usbDevice / "serial");
  if (isWordText(serial)) id += "\\" + serial;
  return id;
}

// The nearest USB device at or above dir, below the sysfs root.
std::optional<fs::path> usbAncestor(fs::path dir, const fs::path& stopAt) {
  for (; !dir.empty() && dir != stopAt && dir != dir.root_path(); dir = dir.parent_path())
    if (isUsbDevice(dir)) return dir;
  return std::nullopt;
}

// A device not on USB: its bus and its own name ("PNP\00:05").
std::string busInstanceId(const fs::path& device) {
  std::error_code error;
  fs::path subsystem = fs::read_symlink(device / "subsystem", error);
  std::string bus = error ? std::string("ROOT") : subsystem.filename().string();
  return upper(bus + "\\" + device.filename().string());
}

class SysfsDeviceSource : public DeviceSource {
 public:
  explicit SysfsDeviceSource(std::string sysRoot) : root_(std::move(sysRoot)) {}

  Result<std::vector<DeviceSet>> presentDevices(const std::string& setupClass) override {
    if (setupClass == "Ports") return std::vector<DeviceSet>{listClass("tty", true)};
    if (setupClass == "HIDClass") return std::vector<DeviceSet>{listClass("hidraw", false)};
    return std::vector<DeviceSet>{};
  }

 private:
  DeviceSet listClass(const std::string& className, bool serialPorts) const {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(root_ / "class" / className, error))
      names.push_back(entry.path().filename().string());
    // The directory's order is the file system's; a stable order keeps
    // the payload from changing between two reads of the same machine.
    std::sort(names.begin(), names.end());

    DeviceSet devices;
    for (const auto& name : names) {
      fs::path entry = root_ / "class" / className / name;
      std::error_code ignored;
      // Virtual terminals and pseudo-terminals have no device behind them.
      if (!fs::exists(entry / "device", ignored)) continue;
      // A legacy UART slot the kernel probed and found empty.
      if (serialPorts && readAttribute(entry / "type") == "0") continue;
      devices.push_back(describe(entry, name));
    }
    return devices;
  }

  DeviceRecord describe(const fs::path& entry, const std::string& name) const {
    DeviceRecord record;
    record.portName = "/dev/" + name;
    std::error_code error;
    fs::path device = fs::canonical(entry / "device", error);
    if (error) {
      record.instanceIdError = Plix10::Services::newError(name + ": " + error.message());
      return record;
    }
    fs::path stopAt = fs::weakly_canonical(root_, error);
    std::optional<fs::path> usb = usbAncestor(device, stopAt);
    if (!usb) {
      record.instanceId = busInstanceId(device);
      record.friendlyName = name;
      return record;
    }
    record.instanceId = usbInstanceId(*usb);
    if (auto hub = usbAncestor(usb->parent_path(), stopAt)) record.parentInstanceId = usbInstanceId(*hub);
    std::string product = readAttribute(*usb / "product");
    record.friendlyName = product.empty() ? name : product + " (" + name + ")";
    return record;
  }

  fs::path root_;
};

}  // namespace

std::unique_ptr<DeviceSource> makeSystemDeviceSource(std::string sysRoot) {
  return std::make_unique<SysfsDeviceSource>(std::move(sysRoot));
}

}  // namespace Nox::Serial::Enumerator
