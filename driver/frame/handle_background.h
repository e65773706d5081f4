// The handle's background routines, the assistant-agent link and the
// monitoring collector, belong to the device start-up services, a layer
// above this one. That layer binds their factories here; until it does, a
// handle runs neither, as if VKD10_AO_CONFIG switched both off.
#pragma once

#include <functional>
#include <memory>

#include "driver/frame/monitoring_device_data.h"
#include "driver/utils/threading/thread.h"

namespace Plix10::FiscalPrinter {

class FiscalPrinterHandle;

// The link to the local assistant agent: its thread runs from construction
// (unless switched off) until cancel.
class AssistantLink {
 public:
  virtual ~AssistantLink() = default;
  virtual void cancel() = 0;
};

// One monitoring run: a routine that a "MON" thread runs for one step.
class MonitoringRoutine : public Utils::Threading::Routine {
 public:
  virtual ~MonitoringRoutine() = default;
};

using AssistantLinkFactory = std::function<std::unique_ptr<AssistantLink>(FiscalPrinterHandle& handle, bool ownLink)>;
using MonitoringRoutineFactory =
    std::function<std::unique_ptr<MonitoringRoutine>(const Monitoring::MonitoringDeviceData& data)>;

// Either may be empty. New handles use what is bound when they are made.
void setHandleBackgroundServices(AssistantLinkFactory assistant, MonitoringRoutineFactory monitoring);
AssistantLinkFactory assistantLinkFactory();
MonitoringRoutineFactory monitoringRoutineFactory();

// Bits of VKD10_AO_CONFIG: 1 switches the monitoring collector off, 2 the
// assistant link. Unset or not a whole decimal integer reads as 0.
int backgroundSwitches();

}  // namespace Plix10::FiscalPrinter
