/*
 * Holds three document steps that build nothing: the receipt conversion refuses each call by
 * throwing LIBPLIX_ERROR_NOT_SUPPORTED before it looks at an argument, while the two correction
 * steps return normally and leave the task exactly as they received it.
 */
#include "addin1c/component/plix1c.h"
#include "addin1c/errors.h"
namespace Quen::Component1C::FiscalPrinter {
DocumentOutputs Plix1C::processReceipt(const Device&, bool, const tinyxml2::XMLElement*, const tinyxml2::XMLElement*,
                                       const tinyxml2::XMLElement*, const tinyxml2::XMLElement*) {
  throw Errors::RegularErrorException(LIBPLIX_ERROR_NOT_SUPPORTED, L"Не поддерживается в данной версии");
}
void Plix1C::processCorrection110(const Device&, Json::Value&, const tinyxml2::XMLElement*,
                                  const tinyxml2::XMLElement*) {}
void Plix1C::processCorrection120(const Device&, Json::Value&, const tinyxml2::XMLElement*,
                                  const tinyxml2::XMLElement*) {}
}  // namespace Quen::Component1C::FiscalPrinter
