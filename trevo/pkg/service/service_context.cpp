/*
 * Stores a ServiceValues record in a context under one private key and reads it back. Writer and
 * readers both go through valuesKey(), so they cannot disagree on the key.
 */
#include "trevo/pkg/service/service_context.h"

namespace Trevo::Service {
using Plix10::Services::Context;
using Plix10::Services::ContextKey;

namespace {

const ContextKey<ServiceValues>& valuesKey() {
  // Built on first use, so the key is ready even for a call made during static initialisation.
  static const ContextKey<ServiceValues> key("service");
  return key;
}

}  // namespace

Context newServiceContext(const Context& parent, ServiceValues values) {
  return Context::withValue(parent, valuesKey(), std::move(values));
}

std::shared_ptr<const ServiceValues> serviceValues(const Context& context) { return context.value(valuesKey()); }

std::string settingsFileOf(const Context& context) {
  const auto values = serviceValues(context);
  return values ? values->settingsFile : std::string();
}

}  // namespace Trevo::Service
