/*
 * Reads the retry count and the waits from the register's group and converts whole seconds to
 * milliseconds.
 */
#include "driver/protocol5/marking/marking_exchange_settings.h"

#include <charconv>

#include "driver/protocol5/link/quen50_fiscal_printer.h"

namespace Plix10::FiscalPrinter::Quen {

namespace {

uint16_t secondsField(const Fields& fields, size_t index) {
  const Utils::CmdBuf& field = fields[index];
  const char* begin = reinterpret_cast<const char*>(field.constData());
  uint16_t value = 0;
  // Text that is not a number or exceeds 65535 leaves 0, which for the waits means the default.
  if (begin) std::from_chars(begin, begin + field.size(), value);
  return value;
}

}  // namespace

MarkingExchangeSettings MarkingExchangeSettings::read(Quen50FiscalPrinter& printer) {
  MarkingExchangeSettings settings;
  const Fields group = printer.querySystem(')', 'G');
  // At least five fields are required, though only the first four are used.
  if (group.size() <= 4) return settings;
  settings.retries = secondsField(group, 0);
  settings.connectTimeout = secondsField(group, 1) * 1000;
  settings.responseTimeout = secondsField(group, 2) * 1000;
  settings.retryDelay = secondsField(group, 3) * 1000;
  // The register keeps 0 for "not set".
  if (settings.connectTimeout == 0) settings.connectTimeout = 5000;
  // Retries have no such replacement: 0 stays 0. A field "1" becomes 1000 ms.
  if (settings.responseTimeout == 0) settings.responseTimeout = 5000;
  if (settings.retryDelay == 0) settings.retryDelay = 300;
  return settings;
}

}  // namespace Plix10::FiscalPrinter::Quen
