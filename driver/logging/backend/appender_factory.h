// Factory forms of the file appenders: an appender built from named
// parameters, as an appender factory hands them over ("name", "filename",
// "append", "mode" and the kind's own limits).
#pragma once

#include <map>
#include <memory>
#include <string>

#include "driver/logging/backend/appender.h"

namespace Plix10::LogBackend {

using FactoryParams = std::map<std::string, std::string>;

// Tag "file appender": requires "name" and "filename".
std::unique_ptr<Appender> create_file_appender(const FactoryParams& params);
// Tag "daily roll file appender": also requires "max_days_keep".
std::unique_ptr<Appender> create_daily_roll_file_appender(const FactoryParams& params);
// Tag "roll file appender": also requires "max_file_size" and "max_backup_index".
std::unique_ptr<Appender> create_roll_file_appender(const FactoryParams& params);

}  // namespace Plix10::LogBackend
