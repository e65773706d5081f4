// The fiscal-storage answers of a register that works without a storage:
// a placeholder registration and constants, so that programs reading the
// registration keep working. The device offers every fiscal-storage query
// to it first; error 11 means "not mine, ask the register".
#pragma once

#include <map>

#include "driver/params/properties.h"
#include "driver/utils/cmd_buf.h"

namespace Plix10::FiscalPrinter::Quen {

class Quen50FiscalPrinter;

class Quen50NonFiscalEmulator {
 public:
  // No exchange with the register happens here.
  explicit Quen50NonFiscalEmulator(Quen50FiscalPrinter* device);
  virtual ~Quen50NonFiscalEmulator() = default;
  Quen50NonFiscalEmulator(const Quen50NonFiscalEmulator&) = delete;
  Quen50NonFiscalEmulator& operator=(const Quen50NonFiscalEmulator&) = delete;

  // Answers the query into `out`; false, with nothing appended, when the
  // register has a storage, is fiscal, or the data type is not one the
  // emulator answers ("not mine" is no exception: the device asks on every
  // storage query, and a register with a storage always declines). Other
  // faults throw, before anything is appended.
  virtual bool answerQuery(const Utils::Properties& in, Utils::Properties& out, const Utils::Properties& user);

  // True when the register reports no fiscal storage and is not fiscal;
  // asks the status word on every call.
  bool isAvailable();

 private:
  // False when the tag is not one of the placeholder registration's.
  bool appendTagValue(const Utils::Properties& in, Utils::Properties& out) const;
  void appendRegistration(Utils::Properties& out) const;
  void appendErrors(Utils::Properties& out);

  Quen50FiscalPrinter* device_;
  // The placeholder registration: value bytes by fiscal tag; texts in CP866.
  std::map<int, Utils::CmdBuf> registration_;
};

}  // namespace Plix10::FiscalPrinter::Quen
