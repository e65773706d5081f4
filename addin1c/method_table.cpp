/*
 * Answers questions about the component's methods from one fixed table: how many there are, and
 * the record behind a number or a name. The table is copied once into a map keyed by method
 * number, and each lookup first calls initMethodList, so callers need no set-up call of their own.
 * After that fill nothing writes to the map, so lookups read it without a lock and hand out copies
 * of the records.
 */
#include "addin1c/method_table.h"

#include <map>
#include <mutex>

#include "addin1c/errors.h"

namespace Quen::Component1C::FiscalPrinter {

namespace {

// The names of the 1C equipment standard; the Russian ones are written with
// "е", never "ё", and compare exactly so.
const Method kMethodTable[] = {
    {GetInterfaceRevision, L"GetInterfaceRevision", L"ПолучитьРевизиюИнтерфейса", 0, true},
    {GetDescription, L"GetDescription", L"ПолучитьОписание", 1, true},
    {GetLastError, L"GetLastError", L"ПолучитьОшибку", 1, true},
    {GetParameters, L"GetParameters", L"ПолучитьПараметры", 1, true},
    {SetParameter, L"SetParameter", L"УстановитьПараметр", 2, true},
    {Open, L"Open", L"Подключить", 1, true},
    {Close, L"Close", L"Отключить", 1, true},
    {DeviceTest, L"DeviceTest", L"ТестУстройства", 2, true},
    {GetAdditionalActions, L"GetAdditionalActions", L"ПолучитьДополнительныеДействия", 1, true},
    {DoAdditionalAction, L"DoAdditionalAction", L"ВыполнитьДополнительноеДействие", 1, true},
    {GetDataKKT, L"GetDataKKT", L"ПолучитьПараметрыККТ", 2, true},
    {OperationFN, L"OperationFN", L"ОперацияФН", 3, true},
    {OpenShift, L"OpenShift", L"ОткрытьСмену", 3, true},
    {CloseShift, L"CloseShift", L"ЗакрытьСмену", 3, true},
    {ProcessCheck, L"ProcessCheck", L"СформироватьЧек", 4, true},
    {ProcessCorrectionCheck, L"ProcessCorrectionCheck", L"СформироватьЧекКоррекции", 4, true},
    {PrintTextDocument, L"PrintTextDocument", L"НапечататьТекстовыйДокумент", 2, true},
    {CashInOutcome, L"CashInOutcome", L"НапечататьЧекВнесенияВыемки", 3, true},
    {PrintXReport, L"PrintXReport", L"НапечататьОтчетБезГашения", 2, true},
    {GetCurrentStatus, L"GetCurrentStatus", L"ПолучитьТекущееСостояние", 3, true},
    {ReportCurrentStatusOfSettlements, L"ReportCurrentStatusOfSettlements", L"ОтчетОТекущемСостоянииРасчетов", 3, true},
    {OpenCashDrawer, L"OpenCashDrawer", L"ОткрытьДенежныйЯщик", 1, true},
    {GetLineLength, L"GetLineLength", L"ПолучитьШиринуСтроки", 2, true},
    {PrintCheckCopy, L"PrintCheckCopy", L"НапечататьКопиюЧека", 2, true},
    {OpenSessionRegistrationKM, L"OpenSessionRegistrationKM", L"ОткрытьСессиюРегистрацииКМ", 1, true},
    {CloseSessionRegistrationKM, L"CloseSessionRegistrationKM", L"ЗакрытьСессиюРегистрацииКМ", 1, true},
    {RequestKM, L"RequestKM", L"ЗапросКМ", 3, true},
    {GetProcessingKMResult, L"GetProcessingKMResult", L"ПолучитьРезультатыЗапросаКМ", 3, true},
    {ConfirmKM, L"ConfirmKM", L"ПодтвердитьКМ", 3, true},
    {GetNativePointer, L"GetNativePointer", L"ПолучитьВнутреннийИнтерфейс", 2, true},
    {EquipmentParameters, L"EquipmentParameters", L"ПараметрыОборудования", 2, true},
    {ConnectEquipment, L"ConnectEquipment", L"ПодключитьОборудование", 3, true},
    {DisconnectEquipment, L"DisconnectEquipment", L"ОтключитьОборудование", 1, true},
    {EquipmentTest, L"EquipmentTest", L"ТестированиеОборудования", 4, true},
    {EquipmentAutoSetup, L"EquipmentAutoSetup", L"АвтонастройкаОборудования", 5, true},
    {SetApplicationInformation, L"SetApplicationInformation", L"УстановитьИнформациюПриложения", 1, true},
};

// The map is a local static, so it is built on first use, whatever order the program's units start
// in. Code that reads it has to go through initMethodList first, or it may find the map empty.
std::map<int, Method>& methods() {
  static std::map<int, Method> map;
  return map;
}

std::once_flag g_filled;

// Marked noreturn so that the name lookup can end with this call and no return statement after it.
[[noreturn]] void notFound() { throw Errors::CriticalErrorException(L"Метод не найден"); }

}  // namespace

void initMethodList() {
  // Component objects may be used from several threads once created; the
  // map is filled exactly once before anyone reads it.
  std::call_once(g_filled, [] {
    // emplace keeps an entry that is already there, so of two rows with the same number only the
    // first would count, and getMethodsCount would come out lower than the number of rows.
    for (const Method& m : kMethodTable) methods().emplace(m.id, m);
  });
}

int getMethodsCount() {
  initMethodList();
  return static_cast<int>(methods().size());
}

Method getMethodDescription(MethodId id) {
  initMethodList();
  // The number may have been cast from an integer outside the table; -1 or 36 is then not in the
  // map and ends in the exception.
  auto it = methods().find(static_cast<int>(id));
  if (it == methods().end()) notFound();
  return it->second;
}

Method getMethodDescription(const std::wstring& name) {
  initMethodList();
  // A linear scan in order of number, so a name given to two methods would find the one with the
  // lower number.
  for (const auto& [id, method] : methods())
    if (name == method.englishName || name == method.russianName) return method;
  notFound();
}

}  // namespace Quen::Component1C::FiscalPrinter
