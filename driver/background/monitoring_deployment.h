// Where the monitoring report goes and to whom it is sealed: values of the
// installation's global settings file, read at each collector run.
#pragma once

#include <optional>

#include "driver/background/monitoring_report.h"

namespace Plix10::Monitoring {

// The three values when all are set and the public key is 64 hexadecimal
// digits; otherwise nothing, and the log says once per process that the
// monitoring stays idle (without any value).
std::optional<MonitoringDeployment> readDeployment();

// 64 hexadecimal digits into 32 bytes; false for anything else.
bool parsePublicKey(const std::string& hex, std::array<unsigned char, 32>& key);

}  // namespace Plix10::Monitoring
