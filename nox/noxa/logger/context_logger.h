// A structured logger carried by a context, so that a call chain can hand
// its logger (with the members of the request it serves) to the code it
// calls without another parameter.
#pragma once

#include "nox/noxa/logger/structured_logger.h"
#include "services/platform/context.h"

namespace Nox::Logging {

// A child of parent carrying logger.
Plix10::Services::Context contextWithLogger(const Plix10::Services::Context& parent, StructuredLogger logger);

// The logger the context carries; a disabled logger, which writes nothing,
// when it carries none, so that code handed a bare context stays silent
// rather than writing where nobody configured it to.
StructuredLogger loggerFromContext(const Plix10::Services::Context& context);

}  // namespace Nox::Logging
