// The monitoring report: what the driver tells the maker's statistics
// service about itself, the machine, the application and the register once
// per register and platform in 8 hours. The document is padded, sealed to the
// receiver's public key (so only the receiver reads it), Base64-encoded and
// wrapped in a small envelope that carries no more than the register's serial
// number and the product's device-name code in the clear.
#pragma once

#include <array>
#include <ctime>
#include <string>
#include <vector>

#include <json/value.h>

#include "driver/frame/monitoring_device_data.h"

namespace Plix10::Monitoring {

// Values of the installation's global settings file; none is ever logged.
struct MonitoringDeployment {
  std::string host;
  std::array<unsigned char, 32> publicKey{};  // X25519
  std::string deviceName;
};

inline constexpr time_t kReportIntervalSeconds = 8 * 60 * 60;

// The envelope to send with ready = true, or an empty text with ready =
// false when the register is not due (VKD10_STAT_DEBUG set makes it due
// every time) or the report cannot be sealed (then the register is
// forgotten, so that the next open tries again, and one error is logged).
std::string collect(const MonitoringDeviceData& data, const MonitoringDeployment& deployment, bool& ready);

// With forget false: whether the register is due, recording now when it is.
// With forget true: removes the register and answers true.
bool checkDevicesCache(const MonitoringDeviceData& data, bool forget);
// Forgets the register: its next collector reports it again.
void reset(const MonitoringDeviceData& data);

// The local zone's offset from UTC as "+0300"; tzOffsetText gives the form
// for any offset in seconds (east positive).
std::string tzOffset();
std::string tzOffsetText(long offsetSeconds);

const char* platformToString(int platform);

// The parts of collect, for tests: the report document, and its compact
// text padded with zero bytes to the next multiple of 128 (at least one).
Json::Value reportDocument(const MonitoringDeviceData& data);
std::vector<unsigned char> padDocument(const std::string& text);

// Test seam: the clock of the device cache and the uptime, in the driver's
// seconds (TimeUtils::currentTime); null restores it.
using SecondsClock = time_t (*)();
void setClockForTesting(SecondsClock clock);

}  // namespace Plix10::Monitoring
