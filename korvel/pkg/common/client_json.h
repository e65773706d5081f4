// Records bound from a client's JSON, with their checks. The first field
// that fails is named in the error; text that is not JSON is refused with
// the reader's position. Members that a record does not know are ignored,
// and null counts as not given.
#pragma once

#include <string_view>

#include "korvel/pkg/common/input_checks.h"
#include "korvel/pkg/common/records.h"
#include "services/platform/error.h"

namespace Korvel::Common {

using Plix10::Services::Result;

Result<Request> readRequest(std::string_view text);
Result<GlobalSettingsVar> readGlobalSettingsVar(std::string_view text);
Result<DeviceVar> readDeviceVar(std::string_view text, const InputLists& lists);
Result<DeviceID> readDeviceID(std::string_view text);
Result<Lock> readLock(std::string_view text);

}  // namespace Korvel::Common
