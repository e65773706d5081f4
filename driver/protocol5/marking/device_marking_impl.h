// The engine of a register that talks to the marking server itself: the
// driver sends the "U" family of fiscal commands and reads their answers.
#pragma once

#include <vector>

#include "driver/protocol5/marking/marking_impl.h"

namespace Plix10::FiscalPrinter::Quen {

class DeviceMarkingImpl : public IMarkingImpl {
 public:
  // No exchange happens here.
  explicit DeviceMarkingImpl(Quen50FiscalPrinter& printer) : printer_(printer) {}

  void beginValidation(uint32_t codeType, const Utils::CmdBuf& code, bool waitForResult, bool skipServer,
                       uint32_t tag91Position, uint32_t tag92Position, const std::vector<Utils::TLV>& tlvs,
                       uint32_t& validationResult, uint32_t& offlineValidationError, int timeout,
                       bool notFormRequest) override;
  void cancelValidation() override;
  void getValidationStatus(bool& ready, bool& requestSent, uint32_t& onlineValidationError,
                           uint32_t& onlineValidationResult, std::vector<Utils::TLV>& answerTlvs) override;
  void accept(uint32_t& acceptResult) override;
  void decline() override;
  bool checkValidationsReady() const override { return true; }
  void clearValidationResult() override;
  void endValidations() override {}
  void pingMarkingServer() override;
  void getMarkingServerStatus(bool& ready, uint32_t& errorCode, uint32_t& responseTime) override;

 private:
  std::vector<Utils::CmdBuf> query(char code2, const std::vector<Utils::CmdBuf>& fields = {});

  Quen50FiscalPrinter& printer_;
  bool waitFlag_ = false;
  // A waited check ("UE") answers in full at once; its answer, in the form
  // of a status answer, stands in for "UA" until the next check.
  std::vector<Utils::CmdBuf> storedAnswer_;
};

}  // namespace Plix10::FiscalPrinter::Quen
