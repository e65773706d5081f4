#include "nox/noxa/serial/enumerator/port_details.h"

namespace Nox::Serial::Enumerator {
namespace {

bool isUpperHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

bool isWordChar(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

// A cursor over the id that takes fixed texts and four-digit groups in turn;
// it fails for good at the first piece that does not fit.
class IdReader {
 public:
  explicit IdReader(std::string_view id) : rest_(id) {}

  bool literal(std::string_view text) {
    if (!rest_.starts_with(text)) return false;
    rest_.remove_prefix(text.size());
    return true;
  }

  bool hexGroup(std::string& out) {
    if (rest_.size() < 4) return false;
    for (size_t i = 0; i < 4; ++i)
      if (!isUpperHexDigit(rest_[i])) return false;
    out.assign(rest_.substr(0, 4));
    rest_.remove_prefix(4);
    return true;
  }

  // Word characters from here on, as many as there are.
  std::string_view words() {
    size_t n = 0;
    while (n < rest_.size() && isWordChar(rest_[n])) ++n;
    std::string_view taken = rest_.substr(0, n);
    rest_.remove_prefix(n);
    return taken;
  }

  bool atEnd() const { return rest_.empty(); }

 private:
  std::string_view rest_;
};

// USB\VID_xxxx&PID_xxxx, optionally followed by \serial up to the end.
void readUsbId(std::string_view id, PortDetails& details) {
  IdReader reader(id);
  std::string vid;
  std::string pid;
  if (!reader.literal("USB\\VID_") || !reader.hexGroup(vid) || !reader.literal("&PID_") || !reader.hexGroup(pid))
    return;
  // The serial counts only when word characters run to the end of the id.
  // A composite child's last part ("6&1A2B3C4D&0&1") or an interface
  // suffix ("&MI_00") is no serial: the id stays USB with an empty one, so
  // that its parent's serial can stand in.
  std::string serial;
  if (reader.literal("\\")) {
    std::string_view words = reader.words();
    if (!words.empty() && reader.atEnd()) serial.assign(words);
  }
  details.IsUSB = true;
  details.VID = std::move(vid);
  details.PID = std::move(pid);
  details.SerialNumber = std::move(serial);
}

// FTDIBUS\VID_xxxx+PID_xxxx+serial\0000: the serial is whatever word
// characters follow the second plus; the port suffix after it is ignored.
void readConverterId(std::string_view id, PortDetails& details) {
  IdReader reader(id);
  std::string vid;
  std::string pid;
  if (!reader.literal("FTDIBUS\\VID_") || !reader.hexGroup(vid) || !reader.literal("+PID_") || !reader.hexGroup(pid) ||
      !reader.literal("+"))
    return;
  details.IsUSB = true;
  details.VID = std::move(vid);
  details.PID = std::move(pid);
  details.SerialNumber.assign(reader.words());
}

// MF\PCI#VEN_xxxx&DEV_xxxx...: a multifunction card's port, not on USB.
void readMultifunctionId(std::string_view id, PortDetails& details) {
  IdReader reader(id);
  std::string vendor;
  std::string device;
  if (!reader.literal("MF\\PCI#VEN_") || !reader.hexGroup(vendor) || !reader.literal("&DEV_") ||
      !reader.hexGroup(device))
    return;
  details.IsUSB = false;
  details.VID = std::move(vendor);
  details.PID = std::move(device);
  details.SerialNumber.clear();
}

}  // namespace

PortDetails interpretInstanceId(std::string_view instanceId) {
  PortDetails details;
  details.Path.assign(instanceId);
  if (instanceId.starts_with("USB"))
    readUsbId(instanceId, details);
  else if (instanceId.starts_with("FTDIBUS"))
    readConverterId(instanceId, details);
  else if (instanceId.starts_with("MF\\PCI#"))
    readMultifunctionId(instanceId, details);
  return details;
}

}  // namespace Nox::Serial::Enumerator
