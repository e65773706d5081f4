// The 36 methods the component offers the 1C host: number, English and
// Russian name, parameter count, and that each returns a value.
#pragma once

#include <string>

namespace Quen::Component1C::FiscalPrinter {

enum MethodId {
  GetInterfaceRevision = 0,
  GetDescription,
  GetLastError,
  GetParameters,
  SetParameter,
  Open,
  Close,
  DeviceTest,
  GetAdditionalActions,
  DoAdditionalAction,
  GetDataKKT,
  OperationFN,
  OpenShift,
  CloseShift,
  ProcessCheck,
  ProcessCorrectionCheck,
  PrintTextDocument,
  CashInOutcome,
  PrintXReport,
  GetCurrentStatus,
  ReportCurrentStatusOfSettlements,
  OpenCashDrawer,
  GetLineLength,
  PrintCheckCopy,
  OpenSessionRegistrationKM,
  CloseSessionRegistrationKM,
  RequestKM,
  GetProcessingKMResult,
  ConfirmKM,
  GetNativePointer,
  EquipmentParameters,
  ConnectEquipment,
  DisconnectEquipment,
  EquipmentTest,
  EquipmentAutoSetup,
  SetApplicationInformation,
};

struct Method {
  MethodId id;
  std::wstring englishName;
  std::wstring russianName;
  int paramCount;
  bool hasReturnValue;
};

void initMethodList();
int getMethodsCount();
// Both throw CriticalErrorException "Метод не найден" for an unknown method.
Method getMethodDescription(MethodId id);
// Exact comparison with either name: case, blanks and all.
Method getMethodDescription(const std::wstring& name);

}  // namespace Quen::Component1C::FiscalPrinter
