/*
 * Checks that the catalogue's mark alone decides which setting numbers are secret, for a plain
 * number, for an input list and for a remote device.
 */
#include "driver/remote/secret_settings.h"

#include <gtest/gtest.h>

#include "driver/capi/libplix10.h"
#include "driver/remote/owned_properties.h"
#include "driver/remote/remote_fiscal_printer.h"

namespace Plix10::FiscalPrinter::Remote {
namespace {

// The register behind a peer is unknown: a number any model marks secret is.
TEST(SecretSettingsTest, TheCataloguesMarkDecides) {
  EXPECT_TRUE(isCatalogueSecretSetting(270));
  EXPECT_FALSE(isCatalogueSecretSetting(4));
  EXPECT_FALSE(isCatalogueSecretSetting(-1));
}

TEST(SecretSettingsTest, AnInputListNamesASecretSettingByItsNumber) {
  OwnedProperties in;
  in.append(std::make_unique<Utils::IntegerProperty>(LIBPLIX_PARAM_SETTING_ID, 4));
  EXPECT_FALSE(touchesSecretSetting(in));
  // Appended after the harmless 4, so a check that looked at the first entry alone would still
  // answer false.
  in.append(std::make_unique<Utils::IntegerProperty>(LIBPLIX_PARAM_SETTING_ID, 270));
  EXPECT_TRUE(touchesSecretSetting(in));
  RemoteFiscalPrinter device(nullptr, Settings());
  EXPECT_TRUE(device.isSecretSetting(270));
}

}  // namespace
}  // namespace Plix10::FiscalPrinter::Remote
