#include "driver/protocol5/marking/device_marking_impl.h"

#include "driver/protocol5/link/device_errors.h"
#include "driver/protocol5/link/quen50_fiscal_printer.h"
#include "driver/protocol5/marking/marking_answer_fields.h"
#include "driver/protocol5/settings/network_relay.h"

namespace Plix10::FiscalPrinter::Quen {

namespace {

constexpr int kRelayVersionCheckPauseMs = 300;

// The bit set the register reads from the first field of "U@" and "UE".
Utils::CmdBuf flagsOf(bool waitForResult, bool skipServer, bool notFormRequest) {
  int flags = 0;
  if (!waitForResult) flags |= 1;
  if (skipServer) flags |= 4;
  if (notFormRequest) flags |= 8;
  return decimalText(static_cast<uint64_t>(flags));
}

}  // namespace

std::vector<Utils::CmdBuf> DeviceMarkingImpl::query(char code2, const std::vector<Utils::CmdBuf>& fields) {
  // Codes and check answers stay out of the log.
  const Fields answer =
      printer_.queryFiscal('U', static_cast<uint8_t>(code2), Fields(fields), -1, ExchangeFlag::kSensitive);
  return answer.values();
}

void DeviceMarkingImpl::beginValidation(uint32_t, const Utils::CmdBuf& code, bool waitForResult, bool skipServer,
                                        uint32_t, uint32_t, const std::vector<Utils::TLV>& tlvs,
                                        uint32_t& validationResult, uint32_t& offlineValidationError, int timeout,
                                        bool notFormRequest) {
  // The register finds the code's type and check elements itself.
  waitFlag_ = waitForResult;
  storedAnswer_.clear();
  const Utils::CmdBuf flags = flagsOf(waitForResult, skipServer, notFormRequest);
  const Utils::CmdBuf tlvBytes = Utils::TLV::fromTLVs(tlvs);
  if (timeout <= 0) {
    const std::vector<Utils::CmdBuf> answer = query('@', {flags, code, tlvBytes});
    validationResult = markingNumberField(answer, 0);
    offlineValidationError = markingNumberField(answer, 1);
    return;
  }
  // The register waits for the server and answers with the final result.
  std::vector<Utils::CmdBuf> answer = query('E', {flags, code, tlvBytes, decimalText(static_cast<uint64_t>(timeout))});
  offlineValidationError = markingNumberField(answer, 0);
  answer.insert(answer.begin(), Utils::CmdBuf::fromString(std::string("1")));
  storedAnswer_ = std::move(answer);
}

void DeviceMarkingImpl::getValidationStatus(bool& ready, bool& requestSent, uint32_t& onlineValidationError,
                                            uint32_t& onlineValidationResult, std::vector<Utils::TLV>& answerTlvs) {
  const std::vector<Utils::CmdBuf> answer = storedAnswer_.empty() ? query('A') : storedAnswer_;
  ready = markingFlagField(answer, 0);
  if (!ready) return;
  if (answer.size() > 1) onlineValidationError = markingNumberField(answer, 1);
  if (answer.size() > 2) onlineValidationResult = markingNumberField(answer, 2);
  if (answer.size() > 3) answerTlvs = Utils::TLV::decode(answer[3]);
  if (answer.size() > 4) {
    requestSent = markingFlagField(answer, 4);
  } else if (onlineValidationError == 0) {
    // Older firmware ends the answer early after a clean exchange.
    requestSent = true;
  }
}

void DeviceMarkingImpl::accept(uint32_t& acceptResult) {
  acceptResult = markingNumberField(query('B', {decimalText(1)}), 0);
}

void DeviceMarkingImpl::decline() { query('B', {decimalText(0)}); }

void DeviceMarkingImpl::cancelValidation() { query('D'); }

void DeviceMarkingImpl::clearValidationResult() { query('C'); }

// While the relay still learns which record versions the register speaks,
// the register's own exchange would cross that check: give it a moment.
void DeviceMarkingImpl::pingMarkingServer() {
  const NetworkRelay* relay = printer_.networkRelay();
  if (relay && relay->isVersionCheckPending()) printer_.pause(kRelayVersionCheckPauseMs);
  query('P');
}

void DeviceMarkingImpl::getMarkingServerStatus(bool& ready, uint32_t& errorCode, uint32_t& responseTime) {
  const std::vector<Utils::CmdBuf> answer = query('Q');
  ready = markingFlagField(answer, 0);
  errorCode = markingNumberField(answer, 1);
  responseTime = markingNumberField(answer, 2);
  // The outputs are set first: the caller still sees them when it fails.
  convertAndThrowError_50(static_cast<int>(errorCode));
}

bool isOfflineMode(Quen50FiscalPrinter& printer) {
  const std::unique_ptr<Utils::FNArrayProperty> autonomous = printer.getRegistrationParam(1002);
  return autonomous && autonomous->asBool();
}

}  // namespace Plix10::FiscalPrinter::Quen
