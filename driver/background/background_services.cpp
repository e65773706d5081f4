/*
 * Gives the device frame two factories, one building the assistant link around a handle and one
 * building the monitoring run from a register's data, both returned as base types that the caller
 * then owns.
 */
#include "driver/background/background_services.h"

#include "driver/background/assistant_routine.h"
#include "driver/background/collector_routine.h"

namespace Plix10::Background {

void bindBackgroundServices() {
  FiscalPrinter::setHandleBackgroundServices(
      [](FiscalPrinter::FiscalPrinterHandle& handle, bool ownLink) -> std::unique_ptr<FiscalPrinter::AssistantLink> {
        return std::make_unique<FiscalPrinter::Assistant::AssistantRoutine>(handle, ownLink);
      },
      [](const Monitoring::MonitoringDeviceData& data) -> std::unique_ptr<FiscalPrinter::MonitoringRoutine> {
        return std::make_unique<Monitoring::CollectorRoutine>(data);
      });
}

}  // namespace Plix10::Background
