// The queue's schema: creation, and the upgrade of a file made by an older
// version (columns it lacks are added).
#pragma once

#include "services/platform/error.h"

namespace Plix10::Services::Sqlite {
class Connection;
}

namespace Trevo::Storage {

using Plix10::Services::Sqlite::Connection;

inline constexpr int kSchemaVersion = 1;

Plix10::Services::Error createOrUpgradeSchema(Connection& db);

}  // namespace Trevo::Storage
