// Raw commands of the caller on any channel of the link, the boot loader's
// requests, and the removal of the register's paired Bluetooth devices.
#include "driver/capi/libplix10.h"
#include "driver/frame/operation_inputs.h"
#include "driver/params/array_property.h"
#include "driver/params/property.h"
#include "driver/protocol5/link/quen50_fiscal_printer.h"
#include "driver/utils/time_utils.h"

namespace Plix10::FiscalPrinter::Quen {

namespace {

constexpr int kDefaultChannel = 0xC3;
constexpr wchar_t kTextMode = L'#';

// The register answers 1 (or another odd number) while the removal runs.
bool isOddNumber(const std::wstring& text) {
  if (text.empty()) return false;
  for (wchar_t c : text) {
    if (c < L'0' || c > L'9') return false;
  }
  return ((text.back() - L'0') & 1) != 0;
}

}  // namespace

void Quen50FiscalPrinter::runCommand(const Utils::Properties& in, Utils::Properties& out, const Utils::Properties&) {
  const Utils::Property& commandParam = requiredParam(in, LIBPLIX_PARAM_COMMAND_BUFFER);
  const Utils::Property* channelParam = lastParam(in, LIBPLIX_PARAM_COMMAND_SUBSYSTEM);
  const Utils::Property* timeoutParam = lastParam(in, LIBPLIX_PARAM_TIMEOUT_ENQ);
  const Utils::Property* noAnswerParam = lastParam(in, LIBPLIX_PARAM_NO_NEED_ANSWER);
  // The device's refusal is raised only after the answer is in the output.
  int flags = ExchangeFlag::kAnyResult;
  if (noAnswerParam && noAnswerParam->asBool()) flags |= ExchangeFlag::kNoAnswer;
  const int timeout = timeoutParam ? static_cast<int>(timeoutParam->asInteger()) : -1;
  const int channelNumber = channelParam ? static_cast<int>(channelParam->asInteger()) : kDefaultChannel;

  const std::wstring written = commandParam.asString();
  const bool textMode = !written.empty() && written[0] == kTextMode;
  const Utils::CmdBuf command =
      textMode ? Utils::CmdBuf::fromString(written.substr(1), Utils::Encodings::Cp866) : commandParam.asArray();
  if (command.size() == 0) throw Utils::Exception(LIBPLIX_ERROR_INVALID_COMMAND_FORMAT, L"");

  Quen50AppTransport* transport = channel(channelNumber);
  const Utils::CmdBuf answer = query(transport, command, timeout, flags);
  if (textMode) {
    out.append(
        std::make_unique<Utils::StringProperty>(LIBPLIX_PARAM_ANSWER_BUFFER, answer.asString(Utils::Encodings::Cp866)));
  } else {
    out.append(std::make_unique<Utils::ArrayProperty>(LIBPLIX_PARAM_ANSWER_BUFFER, answer));
  }
  // Only an answer that carries a result code can hold a refusal; without
  // an answer the code is an earlier exchange's.
  if ((flags & ExchangeFlag::kNoAnswer) || !transport->answerHasResultCode()) return;
  processError(transport->lastError(), transport, command, timeout, flags & ~ExchangeFlag::kAnyResult);
}

Utils::CmdBuf Quen50FiscalPrinter::queryBoot(uint8_t code1, uint8_t code2, const Utils::CmdBuf& data, int timeout,
                                             int flags) {
  std::vector<uint8_t> command{code1, code2};
  const std::vector<uint8_t>& bytes = data.buffer();
  command.insert(command.end(), bytes.begin(), bytes.end());
  return query(boot(), Utils::CmdBuf(command), timeout, flags);
}

// A register that never reports the end is not waited for without bound:
// beyond a limit far above a real removal its answers count as wrong.
void Quen50FiscalPrinter::removeBTPairedDevices(const Utils::Properties&, Utils::Properties&,
                                                const Utils::Properties&) {
  querySystem('-', '1');
  const uint32_t start = Utils::TimeUtils::tickCount();
  for (;;) {
    const Fields answer = querySystem('-', '0');
    const std::wstring state = answer.empty() ? std::wstring() : answer[0].asString(Utils::Encodings::Utf8);
    if (!isOddNumber(state)) return;
    if (!Utils::TimeUtils::wait(start, static_cast<uint32_t>(startupTimings_.bluetoothRemovalLimit))) {
      throw Utils::Exception(LIBPLIX_ERROR_INCORRECT_DATA, L"");
    }
  }
}

}  // namespace Plix10::FiscalPrinter::Quen
