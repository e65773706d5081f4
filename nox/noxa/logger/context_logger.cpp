/*
 * Puts a structured logger into a context as a value and gets it back, falling back to a silent
 * one.
 */
#include "nox/noxa/logger/context_logger.h"

namespace Nox::Logging {
namespace {

// Store and lookup share this one key object, which is built on first use.
const Plix10::Services::ContextKey<StructuredLogger>& loggerKey() {
  static const Plix10::Services::ContextKey<StructuredLogger> key("logger");
  return key;
}

}  // namespace

Plix10::Services::Context contextWithLogger(const Plix10::Services::Context& parent, StructuredLogger logger) {
  return Plix10::Services::Context::withValue(parent, loggerKey(), std::move(logger));
}

StructuredLogger loggerFromContext(const Plix10::Services::Context& context) {
  if (auto carried = context.value(loggerKey())) return *carried;
  // No writer: every entry is dropped before encoding, "Log" included.
  return StructuredLogger(nullptr, Severity::None);
}

}  // namespace Nox::Logging
