// Device settings by number: the descriptor of a number says where the
// register keeps the value (a settings group of the system or mini-POS
// channel, a user string, the pending cliché, the driver's own file) and
// how its text becomes the caller's value.
#include <chrono>
#include <string>
#include <thread>

#include "driver/capi/libplix10.h"
#include "driver/ports/serial_port.h"
#include "driver/protocol5/link/quen50_app_transport.h"
#include "driver/protocol5/link/quen50_fiscal_printer.h"
#include "driver/protocol5/settings/last_property.h"
#include "driver/protocol5/settings/setting_address.h"
#include "driver/protocol5/settings/setting_script_values.h"
#include "driver/protocol5/settings/setting_value_codec.h"
#include "driver/utils/encodings.h"

namespace Plix10::FiscalPrinter::Quen {
namespace {

constexpr int kFnInterfaceSetting = 380;
constexpr int kBaudRateSetting = 236;
constexpr int kOfdChannelSetting = 276;
constexpr int kMarkingServerHostSetting = 1000;
constexpr int kMarkingServerPortSetting = 1001;
constexpr int kRelayOfdChannel = 5;
constexpr int kSerialPort = 0;
constexpr int kLinkSettlePause = 1000;

void sleepFor(int milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

[[noreturn]] void notSupported() { throw Utils::Exception(LIBPLIX_ERROR_NOT_SUPPORTED, L""); }

// The firmware must be newer than 7.2 for the storage interface setting; a
// version that is not major.minor says nothing against it.
bool firmwareKnowsFnInterface(const std::wstring& version) {
  // An empty version is refused, while text with no dot or with two dots passes without a look at
  // its digits, as "7.3.1" does. With exactly one dot both sides must be numbers, so "7.x" is
  // refused.
  if (version.empty()) return false;
  const size_t dot = version.find(L'.');
  if (dot == std::wstring::npos || version.find(L'.', dot + 1) != std::wstring::npos) return true;
  const std::wstring major = version.substr(0, dot);
  const std::wstring minor = version.substr(dot + 1);
  const auto isNumber = [](const std::wstring& part) {
    // The cap of eight digits keeps stoll from throwing and the sum below well inside 64 bits; the
    // digit test shuts out signs and leading spaces, which stoll would accept.
    return !part.empty() && part.size() < 9 && part.find_first_not_of(L"0123456789") == std::wstring::npos;
  };
  if (!isNumber(major) || !isNumber(minor)) return false;
  // The minor part counts as a whole number, not as a decimal fraction: "7.2" and "7.002" both
  // give 7002 and fail, "7.3" gives 7003 and passes.
  return std::stoll(major) * 1000 + std::stoll(minor) > 7002;
}

std::wstring fieldText(const Fields& group, int index, int type) {
  // The index comes from the table and the size from the register's answer, so a group shorter
  // than the table expects ends here as not supported instead of being read past its end.
  if (index < 0 || static_cast<size_t>(index) >= group.size()) notSupported();
  return group[static_cast<size_t>(index)].asString(type == 18 ? Utils::Encodings::Utf8 : Utils::Encodings::Cp866);
}

}  // namespace

Fields Quen50FiscalPrinter::doReadSettingsGroup(uint8_t code1, uint8_t code2) {
  return querySystem(code1, code2, {}, -1,
                     groupFlags(static_cast<int>(SettingAddress::Family::System), code1, code2, false));
}

Fields Quen50FiscalPrinter::doReadSettingsGroupMiniPos(uint8_t code1, uint8_t code2) {
  return queryMiniPos(code1, code2, {}, -1,
                      groupFlags(static_cast<int>(SettingAddress::Family::MiniPos), code1, code2, false));
}

// Walks the parameter table for a secret descriptor with the same family, first code and read
// code. One such setting marks the whole group, since a group's answer carries the secret together
// with its neighbours.
int Quen50FiscalPrinter::groupFlags(int family, uint8_t code1, uint8_t readCode2, bool write) const {
  // Every write is kept out of the dumps; a read only when the group holds
  // a secret, so that the others stay readable in the log.
  if (write) return ExchangeFlag::kSensitive;
  for (const auto& [number, descriptor] : parameterMap_) {
    if (!descriptor->secret) continue;
    const SettingAddress address = parseSettingAddress(descriptor->address);
    if (static_cast<int>(address.family) == family && address.code1 == code1 && address.readCode2 == readCode2)
      return ExchangeFlag::kSensitive;
  }
  return 0;
}

bool Quen50FiscalPrinter::isSecretSetting(int number) const {
  const KKTParameter* descriptor = getParameter(number);
  return descriptor && descriptor->secret;
}

// Throws when the device can't hold setting 380: models 62 and 63 are judged by firmware version,
// model 61 by device type, which must be 49. Other numbers and models pass. Reading and writing
// both run it before their first exchange.
void Quen50FiscalPrinter::checkFnInterfaceSetting(int number) const {
  if (number != kFnInterfaceSetting) return;
  if (model_ == 62 || model_ == 63) {
    if (!firmwareKnowsFnInterface(firmwareVersionText_)) notSupported();
  } else if (model_ == 61 && deviceTypeNumber_ != 49) {
    notSupported();
  }
}

void Quen50FiscalPrinter::readDeviceSetting(const Utils::Properties& in, Utils::Properties& out,
                                            const Utils::Properties&) {
  const Utils::Property* id = lastProperty(in, LIBPLIX_PARAM_SETTING_ID);
  if (!id) throw Utils::NoRequiredParamException(LIBPLIX_PARAM_SETTING_ID);
  // The value is read into its own list first, so a read that throws leaves the caller's output
  // untouched.
  Utils::Properties result = doReadSettingHigh(static_cast<int>(id->asInteger()));
  out.reset();
  out.values = std::move(result.values);
}

void Quen50FiscalPrinter::writeDeviceSetting(const Utils::Properties& in, Utils::Properties&,
                                             const Utils::Properties&) {
  const Utils::Property* id = lastProperty(in, LIBPLIX_PARAM_SETTING_ID);
  if (!id) throw Utils::NoRequiredParamException(LIBPLIX_PARAM_SETTING_ID);
  const Utils::Property* value = lastProperty(in, LIBPLIX_PARAM_SETTING_VALUE);
  if (!value) throw Utils::NoRequiredParamException(LIBPLIX_PARAM_SETTING_VALUE);
  doWriteSettingValue(static_cast<int>(id->asInteger()), *value, false);
}

// A number without a descriptor goes to the script. Otherwise the address family picks the source
// of a raw text, and one decoding step turns it into the caller's value. A source with nothing to
// give, such as a cliché line past the end of the list, leaves the text empty, and the empty text
// is decoded too.
Utils::Properties Quen50FiscalPrinter::doReadSettingHigh(int number) {
  const KKTParameter* descriptor = getParameter(number);
  Utils::Properties result;
  if (!descriptor) {
    result.append(readScriptSetting(number));
    return result;
  }
  checkFnInterfaceSetting(number);
  const SettingAddress address = parseSettingAddress(descriptor->address);
  std::wstring raw;
  switch (address.family) {
    case SettingAddress::Family::System:
      raw = fieldText(doReadSettingsGroup(address.code1, address.readCode2), address.index, descriptor->type);
      break;
    case SettingAddress::Family::MiniPos:
      raw = fieldText(doReadSettingsGroupMiniPos(address.code1, address.readCode2), address.index, descriptor->type);
      break;
    case SettingAddress::Family::User:
      raw = doReadUserStringWithScript(static_cast<uint16_t>(address.index));
      break;
    case SettingAddress::Family::File:
      raw = driverSettings_.readTextSetting(number);
      break;
    case SettingAddress::Family::Cliche: {
      const std::vector<std::wstring> lines = loadCliche();
      // Addresses count cliché lines from 1 and the loaded list from 0, so index 0 becomes -1 and
      // fails the range test.
      const int line = address.index - 1;
      if (line >= 0 && static_cast<size_t>(line) < lines.size()) raw = lines[static_cast<size_t>(line)];
      break;
    }
    case SettingAddress::Family::Other:
      break;
  }
  result.append(decodeSettingValue(*descriptor, raw));
  return result;
}

// With quiet set, driver exceptions are dropped and the caller can't tell that the write failed;
// exceptions of other types still get through.
void Quen50FiscalPrinter::doWriteSettingValue(int number, const Utils::Property& value, bool quiet) {
  try {
    writeSettingValue(number, value);
  } catch (const Utils::Exception&) {
    if (!quiet) throw;
  }
}

// Read, change and write back: a group is fetched whole, the addressed field is replaced and the
// full group is sent under the write code. An exception while reading, mapping or encoding leaves
// before anything is written, so the stored group stays as it was.
void Quen50FiscalPrinter::writeSettingValue(int number, const Utils::Property& value) {
  const KKTParameter* descriptor = getParameter(number);
  if (!descriptor) {
    writeScriptSetting(number, value);
    return;
  }
  checkFnInterfaceSetting(number);
  // Kept as the caller gave it, because the follow-up steps work with this number and not with the
  // device's: setting 276 arrives as 5 and is stored as 0.
  const uint32_t unmapped = value.asInteger();
  const SettingAddress address = parseSettingAddress(descriptor->address);

  Fields group;
  uint32_t currentWord = 0;
  if (address.family == SettingAddress::Family::System) group = doReadSettingsGroup(address.code1, address.readCode2);
  if (address.family == SettingAddress::Family::MiniPos)
    group = doReadSettingsGroupMiniPos(address.code1, address.readCode2);
  if (address.isGroup()) {
    // The present value is the base for settings that share one number as bits: 240 with bit 1
    // switched on must be sent as 242, not as 2. The bounds check in fieldText also stops a group
    // too short to hold the field before it could be written back.
    currentWord = static_cast<uint32_t>(signedDecimal(fieldText(group, address.index, descriptor->type)));
  } else if (address.family == SettingAddress::Family::User) {
    currentWord =
        static_cast<uint32_t>(signedDecimal(doReadUserStringWithScript(static_cast<uint16_t>(address.index))));
  }

  const std::unique_ptr<Utils::Property> deviceValue = mapToDeviceValue(*descriptor, value);
  const Utils::CmdBuf bytes = encodeSettingValue(*descriptor, *deviceValue, currentWord);

  switch (address.family) {
    case SettingAddress::Family::System:
    case SettingAddress::Family::MiniPos: {
      Fields changed;
      // The other fields go back as the bytes just read, with no decoding on the way, so only the
      // addressed one changes.
      for (size_t i = 0; i < group.size(); ++i) changed << (static_cast<int>(i) == address.index ? bytes : group[i]);
      const int flags = groupFlags(static_cast<int>(address.family), address.code1, address.readCode2, true);
      if (address.family == SettingAddress::Family::System)
        querySystem(address.code1, address.writeCode2, changed, -1, flags);
      else
        queryMiniPos(address.code1, address.writeCode2, changed, -1, flags);
      break;
    }
    case SettingAddress::Family::User:
      doWriteUserDataWithScript(static_cast<uint16_t>(address.index), bytes);
      break;
    case SettingAddress::Family::File: {
      if (descriptor->type == 4 || descriptor->type == 10) {
        driverSettings_.writeJsonSetting(
            number, Json::Value(Utils::Encodings::wstr_to_utf8(bytes.asString(Utils::Encodings::Cp866))));
      } else {
        driverSettings_.writeJsonSetting(
            number, Json::Value(static_cast<Json::Int64>(signedDecimal(bytes.asString(Utils::Encodings::Utf8)))));
      }
      break;
    }
    case SettingAddress::Family::Cliche:
      setPendingClicheLine(address.index - 1, bytes.asString(Utils::Encodings::Utf8));
      break;
    case SettingAddress::Family::Other:
      break;
  }
  if (address.family == SettingAddress::Family::System) afterSystemGroupWrite(number, unmapped);
}

void Quen50FiscalPrinter::afterSystemGroupWrite(int number, uint32_t unmapped) {
  if (number == kBaudRateSetting) {
    if (link_->port() && link_->port()->type() == kSerialPort) {
      // The register answers at the new rate from now on.
      if (auto* serial = dynamic_cast<Ports::SerialPort*>(link_->port())) {
        link_->close();
        serial->setBaudRate(static_cast<libplix_baudrate>(unmapped));
        link_->open();
        // The driver's own settings take the new rate only after the port has opened again; an
        // exception from open would leave the old one there.
        ownSettings().BaudRate = static_cast<int32_t>(unmapped);
      }
    }
    (sleep_ ? sleep_ : sleepFor)(kLinkSettlePause);
    // The pause and this exchange follow a rate change on any kind of port, not just a serial one.
    doGetStatusBytes();
  }
  if (number == kMarkingServerHostSetting || number == kMarkingServerPortSetting) reinitMarkingProc();
  if (number == kOfdChannelSetting && settings().OfdChannel == LIBPLIX_OFD_CHANNEL_PROTO)
    enableEthernetOverDriver(unmapped == kRelayOfdChannel);
}

}  // namespace Plix10::FiscalPrinter::Quen
