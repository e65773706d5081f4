// The database's schema: every table, the index and the trigger, each made
// only when missing, and the one row of the global settings.
#pragma once

namespace Korvel::Storage {

extern const char* const schema;

}  // namespace Korvel::Storage
