/*
 * Fetches the register's versions on demand: each getter here runs updateFwVersion first and then
 * returns its member, so one complete load serves them all.
 */
#include "driver/protocol5/startup/quen50_fw_version_info.h"

#include "driver/protocol5/link/quen50_fiscal_printer.h"

namespace Plix10::FiscalPrinter::Quen {

namespace {

// The highest index read is 5, so a usable answer needs six fields.
constexpr size_t kFullAnswer = 6;

FwVersion versionField(const Fields& answer, size_t index) {
  return FwVersion::fromString(answer[index].asString(Utils::Encodings::Cp866));
}

}  // namespace

void Quen50FwVersionInfo::updateFwVersion() {
  // Without a device nothing is asked, and the getters return their default values.
  if (loaded_ || !device_) return;
  const Fields versions = device_->queryFiscal('2', '2');
  if (versions.size() < kFullAnswer) return;
  etalon_ = versionField(versions, 2);
  templates_ = versionField(versions, 3);
  firmware_ = versionField(versions, 4);
  boot_ = versionField(versions, 5);
  const Fields debug = device_->queryFiscal('2', '4', {Utils::CmdBuf::fromString(std::string("1"))});
  // A short debug answer leaves the flag false but does not prevent the load from counting as
  // complete.
  if (debug.size() >= 2) debug_ = debug[1].asString(Utils::Encodings::Cp866) == L"1";
  loaded_ = true;
}

FwVersion Quen50FwVersionInfo::boot() {
  updateFwVersion();
  return boot_;
}

FwVersion Quen50FwVersionInfo::etalon() {
  updateFwVersion();
  return etalon_;
}

FwVersion Quen50FwVersionInfo::firmware() {
  updateFwVersion();
  return firmware_;
}

FwVersion Quen50FwVersionInfo::templates() {
  updateFwVersion();
  return templates_;
}

bool Quen50FwVersionInfo::isFirmwareDebug() {
  updateFwVersion();
  return debug_;
}

}  // namespace Plix10::FiscalPrinter::Quen
