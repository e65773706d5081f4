// Data types of what the register keeps for others: the exchange with the
// data operator and the marking system, pictures, network settings,
// scripts and the requisites cached from the registration.
#include "driver/capi/libplix10.h"
#include "driver/protocol5/documents/tag_encoding.h"
#include "driver/protocol5/queries/answer_fields.h"
#include "driver/protocol5/queries/device_data_request.h"
#include "driver/protocol5/queries/ffd_version.h"
#include "driver/protocol5/queries/output_list.h"
#include "driver/utils/string_utils.h"

namespace Plix10::FiscalPrinter::Quen {

namespace {

constexpr uint32_t kNoPicturesArray = 65535;

// Takes the date from field index 6 of the answer, so seven fields are the least it accepts. With
// fewer it throws before anything reaches the output list. Both last exchange queries rely on this
// one layout.
void putSeventhFieldDateTime(const Fields& answer, Utils::Properties& out) {
  // Older firmware does not report the last exchange.
  if (answer.size() < 7) throw Utils::Exception(LIBPLIX_ERROR_NOT_SUPPORTED, L"");
  putDateTime(out, LIBPLIX_PARAM_DATE_TIME,
              convertDateTimeToUnix(std::string(answer[6].begin(), answer[6].end()), false));
}

// Looks at the first byte alone: an empty field and "0" are false, "1" is true, and "01" would be
// false as well. The index is not checked here, so the caller has to establish the field count
// first.
bool flagField(const Fields& answer, size_t index) { return !answer[index].empty() && answer[index][0] != '0'; }

uint32_t numberOf(const Fields& answer, size_t index) { return numberField(answer, index); }

// Fields of the cached requisites go through here so that space padding does not end up in the
// output strings.
std::wstring trimmedCp866(const Utils::CmdBuf& field) {
  return Utils::StringUtils::trim(field.asString(Utils::Encodings::Cp866), true, true, L" ");
}

// Output parameter ids for one network interface. Callers fill it by position, and as the members
// are all int, a changed order would swap outputs without a compile error.
struct NetworkIds {
  int timeout, dhcp, ip, mask, gateway, port;
};

// Reads the six leading fields that the Ethernet and Wi-Fi answers share. The count is checked
// before the first output, so a short answer adds nothing to the list.
void putNetwork(const Fields& answer, const NetworkIds& ids, Utils::Properties& out) {
  requireFields(answer, 6);
  putInteger(out, ids.timeout, numberOf(answer, 0));
  putBool(out, ids.dhcp, flagField(answer, 1));
  putString(out, ids.ip, textField(answer, 2));
  putString(out, ids.mask, textField(answer, 3));
  putString(out, ids.gateway, textField(answer, 4));
  // Keeps the low 16 bits, the range of a port number: 9100 stays 9100, while 65537 would come out
  // as 1.
  putInteger(out, ids.port, numberOf(answer, 5) & 0xFFFF);
}

}  // namespace

void queryLastSentOfdDocument(Quen50FiscalPrinter& device, const DeviceDataRequest&, Utils::Properties& out) {
  putSeventhFieldDateTime(device.queryFiscal('0', '5'), out);
}

// Differs from the data operator's query just in the command, '0' '7' in place of '0' '5'; the
// date sits in the same field.
void queryLastSentIsmNotice(Quen50FiscalPrinter& device, const DeviceDataRequest&, Utils::Properties& out) {
  putSeventhFieldDateTime(device.queryFiscal('0', '7'), out);
}

// Works in two steps: field 0 of the 'C' '3' answer only tells whether there is anything to count,
// and the count itself comes from doClichePicturesCount, which is not called when the marker value
// is found.
void queryPicturesArrayInfo(Quen50FiscalPrinter& device, const DeviceDataRequest&, Utils::Properties& out) {
  const uint32_t array = numberField(device.queryFiscal('C', '3', {Utils::CmdBuf::fromString("1")}), 0);
  // 65535: the register has no picture memory to count.
  putInteger(out, LIBPLIX_PARAM_COUNT,
             array == kNoPicturesArray ? 0 : static_cast<uint32_t>(device.doClichePicturesCount()));
}

void queryEthernetInfo(Quen50FiscalPrinter& device, const DeviceDataRequest&, Utils::Properties& out) {
  const Fields answer = device.querySystem(0x22, 0x33, {Utils::CmdBuf::fromString("2")});
  putNetwork(answer,
             {LIBPLIX_PARAM_ETHERNET_CONFIG_TIMEOUT, LIBPLIX_PARAM_ETHERNET_DHCP, LIBPLIX_PARAM_ETHERNET_IP,
              LIBPLIX_PARAM_ETHERNET_MASK, LIBPLIX_PARAM_ETHERNET_GATEWAY, LIBPLIX_PARAM_ETHERNET_PORT},
             out);
  // The DNS fields are optional and tested one by one. A six-field answer leaves both outputs out,
  // and a seven-field one gives the address without the static flag, so a caller must expect them
  // to be absent.
  if (answer.size() >= 7) putString(out, LIBPLIX_PARAM_ETHERNET_DNS_IP, textField(answer, 6));
  if (answer.size() >= 8) putBool(out, LIBPLIX_PARAM_ETHERNET_DNS_STATIC, flagField(answer, 7));
}

void queryWifiInfo(Quen50FiscalPrinter& device, const DeviceDataRequest&, Utils::Properties& out) {
  putNetwork(device.querySystem(0x22, 0x33, {Utils::CmdBuf::fromString("3")}),
             {LIBPLIX_PARAM_WIFI_CONFIG_TIMEOUT, LIBPLIX_PARAM_WIFI_DHCP, LIBPLIX_PARAM_WIFI_IP,
              LIBPLIX_PARAM_WIFI_MASK, LIBPLIX_PARAM_WIFI_GATEWAY, LIBPLIX_PARAM_WIFI_PORT},
             out);
}

// The script number chooses the command. Without it 'Q' '1' is asked and name and hash are put;
// with it 'Q' '4' is asked for that number, and the embedded flag is added.
void queryScriptsInfo(Quen50FiscalPrinter& device, const DeviceDataRequest& request, Utils::Properties& out) {
  if (!request.scriptNumber) {
    const Fields answer = device.queryFiscal('Q', '1');
    requireFields(answer, 2);
    putString(out, LIBPLIX_PARAM_SCRIPT_NAME, textField(answer, 0));
    putBytes(out, LIBPLIX_PARAM_SCRIPT_HASH, answer[1]);
    return;
  }
  const Fields answer =
      device.queryFiscal('Q', '4', {Utils::CmdBuf::fromString(std::to_string(*request.scriptNumber))});
  // The third field is needed for the flag, which is inverted on output: a value of 1 gives
  // embedded false, 0 or 2 gives true.
  requireFields(answer, 3);
  putString(out, LIBPLIX_PARAM_SCRIPT_NAME, textField(answer, 0));
  putBytes(out, LIBPLIX_PARAM_SCRIPT_HASH, answer[1]);
  // Bit 0 marks a script the user loaded.
  putBool(out, LIBPLIX_PARAM_SCRIPT_EMBEDDED, (numberOf(answer, 2) & 1u) == 0);
}

void queryCacheRequisites(Quen50FiscalPrinter& device, const DeviceDataRequest&, Utils::Properties& out) {
  const Fields answer = device.queryFiscal('3', '5');
  // A register that has not cached its registration answers less.
  if (answer.size() < 3) return;
  putString(out, LIBPLIX_PARAM_FN_SERIAL_NUMBER, trimmedCp866(answer[0]));
  putString(out, LIBPLIX_PARAM_ECR_REGISTRATION_NUMBER, trimmedCp866(answer[1]));
  putString(out, LIBPLIX_PARAM_OFD_VATIN, trimmedCp866(answer[2]));
  // From here on each field is put only if the answer reaches it. Five fields, for instance, give
  // the URL and the FFD version but no machine number.
  if (answer.size() >= 4) putString(out, LIBPLIX_PARAM_FNS_URL, trimmedCp866(answer[3]));
  if (answer.size() >= 5) {
    putInteger(out, LIBPLIX_PARAM_FFD_VERSION, static_cast<uint32_t>(ffdVersionFromCode(trimmedCp866(answer[4]))));
  }
  if (answer.size() >= 6) putString(out, LIBPLIX_PARAM_MACHINE_NUMBER, trimmedCp866(answer[5]));
}

}  // namespace Plix10::FiscalPrinter::Quen
