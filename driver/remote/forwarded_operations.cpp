/*
 * Sorts device operations into those sent to a peer and those run locally. The two list builders
 * expand the shared operation table, where the stub column picks, by token pasting, a macro that
 * keeps or drops the row, so names come out in table order. Rows of the base device are decided
 * further by operation name and, for two of the rules, by the parameters of the call.
 */
#include "driver/remote/forwarded_operations.h"

#include "driver/capi/libplix10.h"
#include "driver/utils/exception.h"

namespace Plix10::FiscalPrinter::Remote {

AndroidBaseRule androidBaseRule(std::string_view operation) {
  if (operation == "processJson" || operation == "uploadDriverScript" || operation == "execDriverScriptByID")
    return AndroidBaseRule::Forward;
  if (operation == "execDriverScript") return AndroidBaseRule::RemoteCallFlag;
  if (operation == "getSettingMapping") return AndroidBaseRule::GuiMappingKey;
  return AndroidBaseRule::Local;
}

bool androidSends(AndroidBaseRule rule, const Utils::Properties& in) {
  switch (rule) {
    case AndroidBaseRule::Forward:
      return true;
    case AndroidBaseRule::RemoteCallFlag:
      return isRemoteCall(in);
    case AndroidBaseRule::GuiMappingKey:
      return lastMappingKey(in) == kGuiParametersMapping;
    case AndroidBaseRule::Local:
      break;
  }
  return false;
}

std::wstring lastMappingKey(const Utils::Properties& in) {
  const Utils::Property* key = nullptr;
  // The loop does not stop at the first match: with keys A and then B the result is B.
  for (const Utils::Property* value : in)
    if (value->id() == LIBPLIX_PARAM_MAPPING_KEY) key = value;
  if (!key) throw Utils::NoRequiredParamException(LIBPLIX_PARAM_MAPPING_KEY);
  return key->asString();
}

bool isRemoteCall(const Utils::Properties& in) {
  const Utils::Property* flag = in.get(LIBPLIX_PARAM_REMOTE_CALL);
  return flag && flag->asBool();
}

std::vector<std::string> rpcForwardedMethods() {
  std::vector<std::string> names;
#define PLIX_DEVICE_OPERATION(name, cFunction, device, frame, stub, document) \
  PLIX_REMOTE_FORWARDS_##stub(names.push_back(#cFunction);)
#include "driver/frame/device_operations.inc"
#undef PLIX_DEVICE_OPERATION
  return names;
}

std::vector<std::string> androidForwardedMethods() {
  std::vector<std::string> names;
// The two macro families complement each other, so a row adds its name at most once, and a BASE
// row only when its rule is not Local.
#define PLIX_DEVICE_OPERATION(name, cFunction, device, frame, stub, document) \
  PLIX_REMOTE_FORWARDS_##stub(names.push_back(#cFunction);)                   \
      PLIX_REMOTE_BASE_##stub(if (androidBaseRule(#name) != AndroidBaseRule::Local) names.push_back(#cFunction);)
#include "driver/frame/device_operations.inc"
#undef PLIX_DEVICE_OPERATION
  return names;
}

}  // namespace Plix10::FiscalPrinter::Remote
