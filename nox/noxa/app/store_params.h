// Reads of the agent's key store over the bus for the components beside
// the store: each waits up to 3 s for the store's answer.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include <json/value.h>

#include "nox/noxa/bus/event_bus.h"

namespace Nox::App {

inline constexpr std::chrono::seconds kStoreAnswerWait{3};

Plix10::Services::Result<Json::Value> readStoreParam(Bus::EventBus& eb, const std::string& key);

// A number of seconds as the store gives it back: a floating-point number
// (the usual form after storage as JSON) or an integer; any other value 0.
std::chrono::nanoseconds secondsFromStore(const Json::Value& value);

}  // namespace Nox::App
