// The validation engine: every step of a marking-code check goes through
// one of these. The register checks the code itself (DeviceMarkingImpl), or
// the driver carries the fiscal storage's request to the marking server
// (DriverMarkingImpl).
#pragma once

#include <cstdint>
#include <vector>

#include "driver/utils/cmd_buf.h"
#include "driver/utils/tlv.h"

namespace Plix10::FiscalPrinter::Quen {

class Quen50FiscalPrinter;

class IMarkingImpl {
 public:
  virtual ~IMarkingImpl() = default;

  // timeout 0 or less: the call does not wait for the online answer.
  virtual void beginValidation(uint32_t codeType, const Utils::CmdBuf& code, bool waitForResult, bool skipServer,
                               uint32_t tag91Position, uint32_t tag92Position, const std::vector<Utils::TLV>& tlvs,
                               uint32_t& validationResult, uint32_t& offlineValidationError, int timeout,
                               bool notFormRequest) = 0;
  virtual void cancelValidation() = 0;
  virtual void getValidationStatus(bool& ready, bool& requestSent, uint32_t& onlineValidationError,
                                   uint32_t& onlineValidationResult, std::vector<Utils::TLV>& answerTlvs) = 0;
  virtual void accept(uint32_t& acceptResult) = 0;
  virtual void decline() = 0;
  virtual bool checkValidationsReady() const = 0;
  virtual void clearValidationResult() = 0;
  virtual void endValidations() = 0;
  virtual void pingMarkingServer() = 0;
  virtual void getMarkingServerStatus(bool& ready, uint32_t& errorCode, uint32_t& responseTime) = 0;
};

// The registration's autonomous mode (tag 1002): the storage checks codes
// with no marking server.
bool isOfflineMode(Quen50FiscalPrinter& printer);

}  // namespace Plix10::FiscalPrinter::Quen
