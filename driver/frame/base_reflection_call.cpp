// The base device's reflection operation: the body of a remote request runs
// on this same handle, and its answer comes back as one byte array.
#include "driver/frame/base_fiscal_printer.h"
#include "driver/frame/fiscal_printer_handle.h"
#include "driver/frame/reflection_hook.h"
#include "driver/params/array_property.h"
#include "driver/params/param_ids.h"
#include "driver/params/properties.h"
#include "driver/utils/exception.h"

namespace Plix10::FiscalPrinter {

void BaseFiscalPrinter::reflectionCall(const Utils::Properties& in, Utils::Properties& out, const Utils::Properties&) {
  const Utils::Property* data = nullptr;
  for (const Utils::Property* value : in) {
    if (value->id() == Params::LIBPLIX_PARAM_METHOD_DATA) data = value;  // the last one counts
  }
  if (data == nullptr) throw Utils::NoRequiredParamException(Params::LIBPLIX_PARAM_METHOD_DATA);
  const Utils::CmdBuf request = data->asArray();

  // `in` is the handle's own input list: the invoked method must see only
  // what the request carries.
  static_cast<FiscalPrinterHandle*>(handle())->resetInputProperties();

  ReflectionCallHandler call = reflectionCallHandler();
  if (call == nullptr) throw Utils::Exception(11, L"");
  Utils::CmdBuf answer;
  try {
    call(handle(), request, answer);
  } catch (const Utils::Exception&) {
    // A failed method still answers with its outputs.
    out.append(std::make_unique<Utils::ArrayProperty>(Params::LIBPLIX_PARAM_METHOD_RESULT, answer));
    throw;
  }
  out.append(std::make_unique<Utils::ArrayProperty>(Params::LIBPLIX_PARAM_METHOD_RESULT, answer));
}

}  // namespace Plix10::FiscalPrinter
