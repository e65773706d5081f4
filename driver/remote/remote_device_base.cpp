/*
 * Turns the outputs of the start-up queries into cached values and leaves the secret mark to the
 * shared catalogue.
 */
#include "driver/remote/remote_device_base.h"

#include "driver/capi/libplix10.h"
#include "driver/remote/secret_settings.h"

namespace Plix10::FiscalPrinter::Remote {

bool RemoteDeviceBase::isSecretSetting(int number) const { return isCatalogueSecretSetting(number); }

void RemoteDeviceBase::cacheModelFlags(const Utils::Properties& out) {
  const Utils::Property* newPlatform = out.get(LIBPLIX_PARAM_NEW_PLATFORM);
  // A missing flag counts as false and gives Platform25.
  devicePlatform_ = newPlatform && newPlatform->asBool() ? Platform50 : Platform25;
}

void RemoteDeviceBase::cacheIdentity(const Utils::Properties& out) {
  // An absent output keeps the earlier value, so the model reply does not wipe the serial number.
  if (const Utils::Property* serial = out.get(LIBPLIX_PARAM_SERIAL_NUMBER)) serialNumber_ = serial->asString();
  if (const Utils::Property* model = out.get(LIBPLIX_PARAM_MODEL)) deviceModel_ = static_cast<int>(model->asInteger());
}

}  // namespace Plix10::FiscalPrinter::Remote
